// Fuzzes the multipart framing of a file under an arbitrary path.
//
// Input: the path up to the first NUL byte, the file's bytes after it. The file name must
// be exactly what follows the path's last '/'. The boundary must be one that RFC 2046
// allows, and a fresh one each time. The body must parse back, under the boundary that
// its Content-Type names, to exactly one part whose header is one line naming the file
// with only '"', CR and LF escaped, holding the file's bytes unchanged.

#include <cstdint>
#include <string>
#include <string_view>

#include "fail.hpp"
#include "form/multipart.hpp"
#include "text/path.hpp"

namespace {

// True when boundary is 1 to 70 of the characters RFC 2046 allows in one, not ending in a
// space.
bool is_valid_boundary(std::string_view boundary) {
  constexpr std::string_view allowed =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'()+_,-./:=? ";
  return !boundary.empty() && boundary.size() <= 70 && !boundary.ends_with(' ') &&
         boundary.find_first_not_of(allowed) == std::string_view::npos;
}

// True when the file name parameter is name with '"', CR and LF written as %22, %0D, %0A.
bool names(std::string_view parameter, std::string_view name) {
  std::size_t at = 0;
  for (const char c : name) {
    const std::string_view expected = c == '"' ? "%22" : c == '\r' ? "%0D" : c == '\n' ? "%0A" : "";
    if (expected.empty()) {
      if (at >= parameter.size() || parameter[at] != c) return false;
      ++at;
    } else {
      if (parameter.substr(at, 3) != expected) return false;
      at += 3;
    }
  }
  return at == parameter.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto nul = input.find('\0');
  const std::string_view path = input.substr(0, nul);
  const std::string_view content =
      nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  const std::string name = piclink::final_component(path);
  const auto slash = path.rfind('/');
  if (name != path.substr(slash == std::string_view::npos ? 0 : slash + 1)) {
    fail("not the final component of the path", name);
  }

  const std::string boundary = piclink::make_boundary();
  static std::string previous_boundary;
  if (boundary == previous_boundary) fail("a boundary came twice", boundary);
  previous_boundary = boundary;
  const std::string body =
      piclink::part_head(boundary, name) + std::string(content) + piclink::part_tail(boundary);

  // Parse the body back, knowing only what the Content-Type says.
  const std::string content_type = piclink::multipart_content_type(boundary);
  constexpr std::string_view type_prefix = "multipart/form-data; boundary=";
  if (!content_type.starts_with(type_prefix)) fail("not a multipart Content-Type", content_type);
  const std::string named = content_type.substr(type_prefix.size());
  if (!is_valid_boundary(named)) fail("a boundary that RFC 2046 does not allow", named);
  std::string_view rest = body;
  const std::string opening = "--" + named + "\r\n";
  if (!rest.starts_with(opening)) fail("the body does not open with the boundary", body);
  rest.remove_prefix(opening.size());

  const auto header_end = rest.find("\r\n\r\n");
  if (header_end == std::string_view::npos) fail("the part header never ends", body);
  const std::string_view header = rest.substr(0, header_end);
  if (header.find_first_of("\r\n") != std::string_view::npos) {
    fail("the part header is not one line", header);
  }
  constexpr std::string_view disposition =
      "Content-Disposition: form-data; name=\"source\"; filename=\"";
  if (!header.starts_with(disposition) || !header.ends_with('"')) {
    fail("the part header is not the expected Content-Disposition", header);
  }
  const std::string_view filename =
      header.substr(disposition.size(), header.size() - disposition.size() - 1);
  if (filename.find('"') != std::string_view::npos || !names(filename, name)) {
    fail("the file name parameter does not name the file", header);
  }
  rest.remove_prefix(header_end + 4);

  const auto delimiter = rest.find("\r\n--" + named);
  if (delimiter == std::string_view::npos) fail("the part never ends", body);
  if (rest.substr(0, delimiter) != content) fail("the part does not hold the file's bytes", body);
  rest.remove_prefix(delimiter + 4 + named.size());
  if (rest != "--\r\n") fail("the body does not close after one part", rest);
  return 0;
}
