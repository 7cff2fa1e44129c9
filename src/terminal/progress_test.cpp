#include "terminal/progress.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "terminal/meter_text.hpp"
#include "text/unicode.hpp"

namespace piclink {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;
constexpr std::uint64_t GiB = 1024 * MiB;

TEST(FormatProgress, SaysHowFarTheUploadIsInTheWidthItHas) {
  const struct {
    progress_view view;
    std::size_t width;
    std::string line;
  } cases[] = {
      {{2, 5, "holiday.png", MiB, 10 * MiB, 1.0},
       80,
       "[2/5] holiday.png  1.0 MiB of 10.0 MiB  10%  1.0 MiB/s  0:09 left"},
      {{1, 1, "a.png", 512, 1000, 1.0},
       80,
       "[1/1] a.png  512 B of 1000 B  51%  512 B/s  0:01 left"},
      {{1, 1, "a.png", 1048570, 2 * GiB, 0.0},
       80,
       "[1/1] a.png  1.0 MiB of 2.0 GiB  0%  0 B/s  -:-- left"},  // no rate yet
      {{3, 9, "big.tif", GiB, 100 * GiB, 1024.0},
       80,
       "[3/9] big.tif  1.0 GiB of 100.0 GiB  1%  1.0 MiB/s  28:09:36 left"},
      {{1, 2, "a.png", 2 * KiB, 2 * KiB, 3.0},
       80,
       "[1/2] a.png  2.0 KiB of 2.0 KiB  100%  waiting for the service"},
      {{1, 2, "a.png", 3 * KiB, 2 * KiB, 3.0},
       80,  // never more than all
       "[1/2] a.png  2.0 KiB of 2.0 KiB  100%  waiting for the service"},
      {{1, 1, "a\n\x1b[2Jb.png", 1, 2, 1.0},
       80,
       "[1/1] a\\n\\x1b[2Jb.png  1 B of 2 B  50%  1 B/s  0:01 left"},
      // Too narrow: the name is cut from the front, then the fields give way.
      {{2, 5, "a-rather-long-holiday-name.png", MiB, 10 * MiB, 1.0},
       68,
       "[2/5] ...ay-name.png  1.0 MiB of 10.0 MiB  10%  1.0 MiB/s  0:09 left"},
      {{2, 5, "caf\xC3\xA9-tr\xC3\xA8s-tr\xC3\xA8s-long.png", MiB, 10 * MiB, 1.0},
       68,
       "[2/5] ...\xC3\xA8s-long.png  1.0 MiB of 10.0 MiB  10%  1.0 MiB/s  0:09 left"},
      {{2, 5, "a-rather-long-holiday-name.png", MiB, 10 * MiB, 1.0},
       50,
       "[2/5] ...oliday-name.png  1.0 MiB of 10.0 MiB  10%"},
      {{2, 5, "a-rather-long-holiday-name.png", MiB, 10 * MiB, 1.0},
       30,
       "[2/5] ...holiday-name.png  10%"},
      {{2, 5, "a-rather-long-holiday-name.png", MiB, MiB, 1.0},
       40,
       "[2/5] ...me.png  waiting for the service"},
      // Columns, not code points: 写真 takes four, a combining mark none.
      {{1, 1, "\xE5\x86\x99\xE7\x9C\x9F-\xF0\x9F\x90\xB1.png", MiB, 10 * MiB, 1.0},
       80,
       "[1/1] \xE5\x86\x99\xE7\x9C\x9F-\xF0\x9F\x90\xB1.png  1.0 MiB of 10.0 MiB  10%  1.0 MiB/s  "
       "0:09 left"},
      {{2, 5,
        "\xE5\x86\x99\xE7\x9C\x9F\xE5\x86\x99\xE7\x9C\x9F\xE5\x86\x99\xE7\x9C\x9F\xE5\x86\x99"
        "\xE7\x9C\x9F.png",
        MiB, 10 * MiB, 1.0},
       68,  // 14 columns for the name: a wide character would leave it one too many
       "[2/5] ...\xE7\x9C\x9F\xE5\x86\x99\xE7\x9C\x9F.png  1.0 MiB of 10.0 MiB  10%  1.0 MiB/s  "
       "0:09 left"},
      {{2, 5, "holidaye\xCC\x81.png", MiB, 10 * MiB, 1.0},
       14,  // the end kept starts with the e that carries the accent, not the accent
       "[2/5] ...e\xCC\x81.png"},
      {{1, 1, "\xE6\x97\xA5\xE6\x9C\xAC.png", MiB, 10 * MiB, 1.0}, 8, "[1/1] \xE6\x97\xA5"},
      {{1, 1, "\xE6\x97\xA5\xE6\x9C\xAC.png", MiB, 10 * MiB, 1.0}, 7, "[1/1] "},
      // Escaped like every other text from outside: bidirectional marks, bytes beyond UTF-8.
      {{1, 1, "x\x9b\xE2\x80\xAEgnp.exe", 1, 2, 1.0},
       80,
       "[1/1] x\\x9b\\u202egnp.exe  1 B of 2 B  50%  1 B/s  0:01 left"},
      {{2, 5, "holiday.png", MiB, 10 * MiB, 1.0}, 8, "[2/5] ho"},
      {{2, 5, "holiday.png", MiB, 10 * MiB, 1.0}, 0, ""},
  };
  for (const auto& c : cases) {
    const std::string line = format_progress(c.view, c.width);
    EXPECT_EQ(line, c.line) << c.view.file_name << " in " << c.width;
    EXPECT_LE(text_columns(line), c.width);
  }
}

TEST(MeterRow, LeavesRoomForAnEchoedControlKeyAndTheLastColumn) {
  const struct {
    std::size_t columns;
    std::size_t width;
  } cases[] = {{100, 97}, {40, 37}, {4, 1}, {3, 0}, {1, 0}, {0, 77}};
  for (const auto& c : cases) EXPECT_EQ(meter_row_width(c.columns), c.width) << c.columns;
}

TEST(MeterRow, ClearsWhatANarrowedTerminalShowsAndNothingAboveUnlessItRewraps) {
  const std::string up = "\x1b[A\x1b[K";
  const struct {
    std::size_t drawn;
    std::string_view text;
    std::size_t columns;
    bool rewraps;
    std::string bytes;
  } cases[] = {
      {0, "abc", 100, true, "\rabc"},
      {5, "abc", 100, true, "\rabc  "},  // blanks cover the longer old text
      {3, "abcde", 100, true, "\rabcde"},
      {5, "", 100, true, "\r     \r"},  // blanked, the cursor back at the start
      {0, "", 100, true, "\r"},
      {40, "", 40, true, "\r" + std::string(40, ' ') + "\r"},  // still one row
      {41, "", 40, true, "\r\x1b[K" + up},
      {99, "abc", 40, true, "\r\x1b[K" + up + up + "abc"},    // 100 columns narrowed to 40
      {99, "abc", 40, false, "\r\x1b[Kabc"},                  // cut to the row, not rewrapped
      {3, "", 1, true, "\r\x1b[K" + up + up},                 // one column: a row a character
      {99, "", 0, true, "\r" + std::string(99, ' ') + "\r"},  // width unknown
  };
  for (const auto& c : cases) {
    EXPECT_EQ(meter_row_bytes(clearing_for(c.drawn, c.columns, c.rewraps), c.text), c.bytes)
        << c.drawn << " in " << c.columns << (c.rewraps ? ", rewrapping" : "");
  }
}

TEST(MeterRow, TakesOnlyTerminalsKnownToRewrapForRewrapping) {
  using variables = std::map<std::string, std::string>;
  const struct {
    variables set;
    bool rewraps;
  } cases[] = {
      {{}, false},
      {{{"TERM", "linux"}}, false},
      {{{"TERM", "xterm-256color"}, {"VTE_VERSION", "7006"}}, true},
      {{{"TERM", "xterm-256color"}, {"VTE_VERSION", ""}}, false},
      {{{"TERM", "xterm-kitty"}, {"KITTY_WINDOW_ID", "1"}}, true},
      {{{"TERM_PROGRAM", "iTerm.app"}}, true},
      {{{"TERM_PROGRAM", "Apple_Terminal"}}, true},
      {{{"TERM_PROGRAM", "Hyper"}}, false},
      {{{"WT_SESSION", "0c3a"}}, true},
      // A multiplexer decides, whatever window it runs in.
      {{{"TERM", "tmux-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}}, true},
      {{{"TERM", "tmux-256color"}}, true},
      {{{"TERM", "screen"}, {"STY", "1.pts-0"}, {"VTE_VERSION", "7006"}}, false},
      {{{"TERM", "screen-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}}, true},
      // xterm or GNU screen started in a rewrapping terminal inherits its variables.
      {{{"XTERM_VERSION", "XTerm(379)"}, {"VTE_VERSION", "7006"}}, false},
      {{{"TERM", "xterm"}, {"XTERM_VERSION", "XTerm(379)"}, {"TMUX", "/tmp/t,1,0"}}, false},
      {{{"TERM", "screen"}, {"STY", "1.pts-0"}, {"TMUX", "/tmp/t,1,0"}}, false},
      // tmux started from xterm inherits XTERM_VERSION, but its own TERM tells.
      {{{"TERM", "tmux-256color"}, {"XTERM_VERSION", "XTerm(379)"}, {"TMUX", "/t,1,0"}}, true},
  };
  for (const auto& c : cases) {
    const auto lookup = [&c](const char* name) -> const char* {
      const auto found = c.set.find(name);
      return found == c.set.end() ? nullptr : found->second.c_str();
    };
    std::string shown;
    for (const auto& [name, value] : c.set) shown += name + "=" + value + " ";
    EXPECT_EQ(rewraps_when_narrowed(lookup), c.rewraps) << shown;
  }
}

// Records what the meter draws.
class recording_row final : public meter_row {
 public:
  std::size_t width() const override { return 79; }
  void draw(std::string_view text) override { events.push_back("draw " + std::string(text)); }
  void erase() override { events.emplace_back("erase"); }

  std::vector<std::string> events;
};

TEST(ProgressMeter, WaitsHalfASecondRedrawsTenTimesASecondAndEndsClean) {
  recording_row line;
  progress_meter meter(&line);
  const auto t0 = progress_meter::clock::time_point{} + 1h;

  meter.begin(1, 2, "a.png", t0);
  meter.update(100, 1000, t0 + 100ms);  // too soon to show
  meter.end();                          // nothing shown: nothing to erase
  EXPECT_TRUE(line.events.empty());

  meter.begin(2, 2, "b.png", t0 + 1s);
  const auto t1 = t0 + 1s;
  meter.update(100, 1000, t1 + 499ms);
  meter.update(200, 1000, t1 + 500ms);   // shown
  meter.update(300, 1000, t1 + 599ms);   // too soon after the last drawing
  meter.update(400, 1000, t1 + 600ms);   // shown
  meter.update(1000, 1000, t1 + 610ms);  // waiting for the reply: shown at once
  meter.update(1000, 1000, t1 + 750ms);  // the same text again: not redrawn
  meter.end();
  meter.end();

  const std::vector<std::string> expected = {
      "draw [2/2] b.png  200 B of 1000 B  20%  400 B/s  0:02 left",
      "draw [2/2] b.png  400 B of 1000 B  40%  667 B/s  0:01 left",
      "draw [2/2] b.png  1000 B of 1000 B  100%  waiting for the service",
      "erase",
  };
  EXPECT_EQ(line.events, expected);
}

TEST(ProgressMeter, WithoutALineHasNoCallback) {
  progress_meter meter(nullptr);
  meter.begin(1, 1, "a.png");
  EXPECT_FALSE(meter.callback());
  meter.update(1, 2, progress_meter::clock::now() + 1h);
  meter.end();
}

}  // namespace
}  // namespace piclink
