// sanitize_utf8 against Python's own UTF-8 decoder, with errors='replace', on random bytes
// drawn so that most are pieces of UTF-8 sequences: whole, cut, overlong, out of range.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/text_bytes.hpp"
#include "scratch_dir.hpp"
#include "text/unicode.hpp"

namespace piclink {
namespace {

// Bytes as lower-case hexadecimal digits.
std::string hex(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) append_hex(out, static_cast<unsigned char>(c), 2);
  return out;
}

// Random bytes, each a lead byte of every kind, a continuation byte at a range's edges, or
// ASCII; the seed is fixed, so a difference shows again.
std::vector<std::string> random_inputs(std::size_t count) {
  static constexpr unsigned char pieces[] = {0x41, 0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                             0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                             0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFF};
  std::mt19937 random(20261216);
  std::uniform_int_distribution<std::size_t> length(0, 12), piece(0, std::size(pieces) - 1);
  std::vector<std::string> inputs(count);
  for (auto& input : inputs) {
    for (std::size_t n = length(random); n > 0; --n)
      input += static_cast<char>(pieces[piece(random)]);
  }
  return inputs;
}

TEST(SanitizeUtf8, AgreesWithPythonsReplacingDecoder) {
  const testing::scratch_dir scratch;
  const auto inputs = random_inputs(20000);
  const std::string in_path = (scratch.path() / "in.txt").string();
  const std::string out_path = (scratch.path() / "out.txt").string();
  {
    std::ofstream in(in_path);
    for (const auto& input : inputs) in << hex(input) << '\n';
  }
  const std::string command =
      std::string(PICLINK_PYTHON) +
      " -c \"import sys\n"
      "with open(sys.argv[1]) as i, open(sys.argv[2], 'w') as o:\n"
      "    for line in i:\n"
      "        b = bytes.fromhex(line.strip())\n"
      "        o.write(b.decode('utf-8', 'replace').encode('utf-8').hex() + '\\n')\" " +
      in_path + " " + out_path;
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream out(out_path);
  std::string expected;
  std::size_t differences = 0;
  for (const auto& input : inputs) {
    ASSERT_TRUE(std::getline(out, expected));
    if (hex(sanitize_utf8(input)) != expected && ++differences <= 5) {
      ADD_FAILURE() << "bytes " << hex(input) << ": Python gives " << expected << ", piclink "
                    << hex(sanitize_utf8(input));
    }
  }
  EXPECT_EQ(differences, 0u);
}

}  // namespace
}  // namespace piclink
