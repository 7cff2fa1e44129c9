// Runs one command and reports its wall time, peak resident memory and CPU time:
//
//   measure [--out FILE] [--in FILE] [--timeout SECONDS] -- COMMAND [ARGS...]
//
// prints "wall_s maxrss_kib user_s sys_s status minor_faults". The command's standard output goes
// to FILE (default /dev/null), its standard input comes from FILE (default /dev/null); its standard
// error is this program's. A command still running after SECONDS (default 300) is killed
// and its status is 137.
//
// A small launcher rather than the benchmark's interpreter: a child's peak RSS counts the
// memory of the process it was forked from, so that process has to be small. The command
// runs without address-space randomisation: with it, the same run's peak RSS moves by
// 300 KiB or more from one run to the next, more than the differences measured.

#include <fcntl.h>
#include <signal.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile sig_atomic_t child = 0;

// Kills the command when its time is up.
void on_alarm(int) {
  if (child > 0) ::kill(child, SIGKILL);
}

// Seconds of a timeval.
double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = "/dev/null";
  std::string in = "/dev/null";
  unsigned timeout = 300;
  int first = 1;
  for (; first < argc && std::strcmp(argv[first], "--") != 0; first += 2) {
    if (first + 1 >= argc) break;
    if (std::strcmp(argv[first], "--out") == 0) {
      out = argv[first + 1];
    } else if (std::strcmp(argv[first], "--in") == 0) {
      in = argv[first + 1];
    } else if (std::strcmp(argv[first], "--timeout") == 0) {
      timeout = static_cast<unsigned>(std::atoi(argv[first + 1]));
    } else {
      break;
    }
  }
  if (first >= argc || std::strcmp(argv[first], "--") != 0 || first + 1 >= argc) {
    std::fprintf(stderr,
                 "usage: measure [--out FILE] [--in FILE] [--timeout SECONDS] -- COMMAND...\n");
    return 2;
  }
  char** command = argv + first + 1;

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("measure: fork");
    return 1;
  }
  if (pid == 0) {
    const int input = ::open(in.c_str(), O_RDONLY);
    const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0 || ::dup2(input, 0) < 0 || ::dup2(output, 1) < 0) _exit(126);
    ::personality(ADDR_NO_RANDOMIZE);
    ::execvp(command[0], command);
    std::fprintf(stderr, "measure: %s: %s\n", command[0], std::strerror(errno));
    _exit(127);
  }
  child = pid;
  struct sigaction action {};
  action.sa_handler = on_alarm;
  ::sigaction(SIGALRM, &action, nullptr);
  ::alarm(timeout);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("measure: wait4");
      return 1;
    }
  }
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.6f %ld %.3f %.3f %d %ld\n", wall.count(), usage.ru_maxrss, seconds(usage.ru_utime),
              seconds(usage.ru_stime), code, usage.ru_minflt);
  return 0;
}
