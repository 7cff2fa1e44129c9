// Reply decoding through iconv.

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "charset_converter.hpp"

namespace piclink {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

struct iconv_closer {
  void operator()(iconv_t cd) const { iconv_close(cd); }
};
using iconv_handle = std::unique_ptr<std::remove_pointer_t<iconv_t>, iconv_closer>;

iconv_handle open_converter(std::string_view charset) {
  const std::string from = charset.empty() ? std::string("UTF-8") : std::string(charset);
  iconv_t cd = iconv_open("UTF-8", from.c_str());
  // iconv_open reports an unknown charset with -1, not null; the body is then read as UTF-8.
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "UTF-8");
  return iconv_handle(cd);
}

std::string convert(iconv_t cd, std::string_view body) {
  std::string out;
  // The extra 16 bytes keep the size above zero, so that doubling it in grow always gains room.
  out.resize(body.size() * 2 + 16);
  char* in = const_cast<char*>(body.data());
  std::size_t in_left = body.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  // Resizing may move the buffer, so dst is rebuilt from its offset.
  auto grow = [&] {
    const auto used = static_cast<std::size_t>(dst - out.data());
    out.resize(out.size() * 2);
    dst = out.data() + used;
    dst_left = out.size() - used;
  };
  while (in_left > 0) {
    if (iconv(cd, &in, &in_left, &dst, &dst_left) != static_cast<std::size_t>(-1)) break;
    // The output is full: iconv has already moved the pointers past what it converted, so the next
    // round resumes there.
    if (errno == E2BIG) {
      grow();
    } else {
      // An invalid or truncated sequence: replace one byte and go on.
      while (dst_left < replacement_character.size()) grow();
      dst = std::copy(replacement_character.begin(), replacement_character.end(), dst);
      dst_left -= replacement_character.size();
      ++in;
      --in_left;
      // Puts the converter back in its initial shift state, so that the bad sequence does not
      // affect what follows.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
  return out;
}

}  // namespace

std::string convert_to_utf8(std::string_view body, std::string_view charset) {
  // The handle outlives the conversion and closes the descriptor on return.
  const iconv_handle converter = open_converter(charset);
  return convert(converter.get(), body);
}

}  // namespace piclink
