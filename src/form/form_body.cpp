/*
 * Serves head, file and tail as one stream of bytes, with position_ telling which of them the next
 * byte comes from. One read call goes on from part to part while the buffer has room, and
 * read_file supplies the middle, holding a streamed file to its announced size. After a failed
 * read or at the end, rewind starts the stream again unless close has released the file.
 */
#include "form/form_body.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/messages.hpp"

namespace piclink {

form_body::form_body(std::string head, source_file source, std::string tail, std::string file_path)
    : head_(std::move(head)),
      source_(std::move(source)),
      tail_(std::move(tail)),
      file_path_(std::move(file_path)) {}

std::uint64_t form_body::size() const { return head_.size() + source_.size + tail_.size(); }

outcome<std::size_t> form_body::read(char* buffer, std::size_t capacity) {
  std::size_t filled = 0;
  // The head.
  if (position_ < head_.size()) {
    const auto count = std::min(capacity, head_.size() - static_cast<std::size_t>(position_));
    std::memcpy(buffer, head_.data() + position_, count);
    position_ += count;
    filled += count;
  }
  // The file.
  const std::uint64_t file_end = head_.size() + source_.size;
  // file_end itself is included, so the tail waits until the file's end is seen. With a 4-byte
  // head, a 100-byte streamed file and a 104-byte buffer, the first call takes every byte but
  // cannot see the end; the next asks for one byte more, gets 0 and goes on to the tail.
  if (filled < capacity && position_ <= file_end && position_ >= head_.size()) {
    const bool end_confirmed = position_ == file_end && file_end_checked_;
    if (!end_confirmed) {
      const auto count = read_file(buffer + filled, capacity - filled);
      if (!count) return count;
      filled += *count;
    }
  }
  if (filled == capacity) return filled;
  // The tail.
  if (position_ >= file_end) {
    const auto offset = static_cast<std::size_t>(position_ - file_end);
    const auto count = std::min(capacity - filled, tail_.size() - offset);
    std::memcpy(buffer + filled, tail_.data() + offset, count);
    position_ += count;
    filled += count;
  }
  return filled;
}

outcome<std::size_t> form_body::read_file(char* buffer, std::size_t capacity) {
  if (closed_) return failed(cannot_read(file_path_, "the file is closed"));
  const std::uint64_t remaining = head_.size() + source_.size - position_;
  if (!source_.file) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, remaining));
    std::memcpy(buffer, source_.held.get() + (source_.size - remaining), count);
    position_ += count;
    return count;
  }
  // Asking for one byte beyond the announced size tells a file that grew from one that
  // ends where it should, without an extra read in the common case.
  const std::size_t wanted =
      remaining < capacity ? static_cast<std::size_t>(remaining) + 1 : capacity;
  const std::size_t got = std::fread(buffer, 1, wanted, source_.file.get());
  // Saved at once, since later library calls may change errno.
  const int error = errno;
  // A read that fails where the file should end fails too: it may have held more.
  if (std::ferror(source_.file.get())) return failed(cannot_read(file_path_, std::strerror(error)));
  if (got > remaining) return failed(file_path_ + " grew while it was being uploaded");
  // With 10 bytes remaining and room for 64, wanted is 11: getting 10 is right, 11 means growth
  // and 9 means shrinkage.
  if (got < wanted && got < remaining) {
    return failed(file_path_ + " shrank while it was being uploaded");
  }
  if (wanted > remaining) file_end_checked_ = true;
  position_ += got;
  return got;
}

bool form_body::rewind() {
  if (closed_) return false;
  if (source_.file) {
    if (std::fseek(source_.file.get(), 0, SEEK_SET) != 0) return false;
    // fseek leaves the stream's error flag set, which would fail the next read_file.
    std::clearerr(source_.file.get());
  }
  position_ = 0;
  file_end_checked_ = false;
  return true;
}

void form_body::close() {
  source_.file.reset();
  source_.held.reset();
  closed_ = true;
}

}  // namespace piclink
