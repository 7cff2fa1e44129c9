#pragma once

#include <cstdint>
#include <string>

#include "form/source_file.hpp"
#include "transport/transport.hpp"

namespace piclink {

// A multipart/form-data body: the part head, the file's bytes (read straight into the
// caller's buffer, or copied from memory), then the closing delimiter. A file that grows
// or shrinks while it is sent, or fails to read, fails the read, so the body never
// contradicts its size.
class form_body final : public request_body {
 public:
  // Takes ownership of source; file_path only names the file in failures.
  form_body(std::string head, source_file source, std::string tail, std::string file_path);

  std::uint64_t size() const override;
  outcome<std::size_t> read(char* buffer, std::size_t capacity) override;
  bool rewind() override;

  // Closes the file early; the body cannot be read afterwards.
  void close();

 private:
  outcome<std::size_t> read_file(char* buffer, std::size_t capacity);

  std::string head_;
  source_file source_;
  std::string tail_;
  std::string file_path_;
  std::uint64_t position_ = 0;     // bytes of the whole body handed out so far
  bool file_end_checked_ = false;  // the file was seen to end at its announced size
  bool closed_ = false;
};

}  // namespace piclink
