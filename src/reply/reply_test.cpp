/*
 * Checks how a service reply becomes its result line: each test hands interpret_reply an HTTP
 * status, a content type and a body and compares the text it returns. The tables go from replies
 * that keep to the contract, through wrong shapes and text that does not parse, to bodies built to
 * be deep, long or mostly blank, and last to other character sets.
 */
#include "reply/reply.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

// Names no charset, so bodies sent with it are read as UTF-8.
constexpr std::string_view json_type = "application/json";

// The HTTP status outranks the body: 201 fails even with a complete success body, and 500 with an
// empty body reports the status, not bad JSON. After that, status_code must be a JSON number equal
// to 200, so 200.0 and 2e2 pass while "200" and true do not. An empty url or status_txt is passed
// on as it is; "Unknown Error" stands in for a missing status_txt.
TEST(InterpretReply, FollowsTheServiceContract) {
  const struct {
    long status;
    std::string_view body, line;
  } cases[] = {
      {200, R"({"status_code":200,"image":{"url":"https://i/a.png"}})", "https://i/a.png"},
      {200, R"({"status_code":200.0,"image":{"url":" x "}})", " x "},
      {200, R"({"status_code":2e2,"image":{"url":""},"x":[1]})", ""},
      {200, R"({"status_code":400,"status_txt":"Bad key"})", "Error: Bad key"},
      {200, R"({"status_code":400,"status_txt":""})", "Error: "},
      {200, R"({"status_code":400})", "Error: Unknown Error"},
      {200, R"({})", "Error: Unknown Error"},
      {200, R"({"status_code":"200","status_txt":"as text"})", "Error: as text"},
      {200, R"({"status_code":true,"image":{"url":"u"}})", "Error: Unknown Error"},
      {200, R"({"image":{"url":"u"},"status_txt":"no code"})", "Error: no code"},
      {201, R"({"status_code":200,"image":{"url":"u"}})",
       "Error: Request failed with status code 201"},
      {404, R"({"status_txt":"gone"})", "Error: Request failed with status code 404"},
      {500, "", "Error: Request failed with status code 500"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(interpret_reply(c.status, json_type, c.body), c.line) << c.body;
}

// A missing member and one of the wrong type are told apart: without an image the line says there
// is no usable link, while an image that is null or a string is named with its type. Likewise a
// null status_txt gets its own message, not "Unknown Error".
TEST(InterpretReply, DescribesRepliesOfTheWrongShape) {
  const struct {
    std::string_view body, line;
  } cases[] = {
      {"[1]", "Error: the reply is a JSON array, not an object"},
      {"\"text\"", "Error: the reply is a JSON string, not an object"},
      {R"({"status_code":200,"image":null})",
       "Error: the reply's \"image\" is null, not an object"},
      {R"({"status_code":200,"image":"u"})",
       "Error: the reply's \"image\" is string, not an object"},
      {R"({"status_code":400,"status_txt":null})",
       "Error: the reply's \"status_txt\" is null, not text"},
      {R"({"status_code":200})", "Error: the service reported success but sent no usable link"},
      {R"({"status_code":200,"image":{}})",
       "Error: the service reported success but sent no usable link"},
      {R"({"status_code":200,"image":{"url":null}})",
       "Error: the service reported success but sent no usable link"},
      {R"({"status_code":200,"image":{"url":7}})",
       "Error: the service reported success but sent no usable link"},
  };
  for (const auto& c : cases) EXPECT_EQ(interpret_reply(200, json_type, c.body), c.line) << c.body;
  // What follows the colon is the JSON parser's own description.
  EXPECT_TRUE(
      interpret_reply(200, json_type, "<html>busy</html>")
          .starts_with("Error: the reply is not valid JSON: parse error at line 1, column 1"));
  // An empty body is bad JSON, not an empty object, which would give "Unknown Error".
  EXPECT_TRUE(
      interpret_reply(200, json_type, "").starts_with("Error: the reply is not valid JSON: "));
}

TEST(InterpretReply, QuotesABadTokenBrieflyAndAsUtf8) {
  // The parser stops in the middle of the character.
  EXPECT_EQ(interpret_reply(200, json_type, "\xC3\xA9"),
            "Error: the reply is not valid JSON: parse error at line 1, column 1: syntax error "
            "while parsing value - invalid literal; last read: '\xEF\xBF\xBD'");
  // The 5000 tabs are legal blank space: they count towards the column, 5000 + 1, but are not
  // quoted with the token.
  EXPECT_EQ(interpret_reply(200, json_type, std::string(5000, '\t') + "x"),
            "Error: the reply is not valid JSON: parse error at line 1, column 5001: syntax error "
            "while parsing value - invalid literal; last read: 'x'");
  // The text value is never closed; the raw 0x01 byte, which JSON forbids inside a string, stops
  // the parser after 100,000 letters, of which the message may quote just the last 55.
  const std::string broken_string = R"({"status_txt":")" + std::string(100000, 'a') + "\x01";
  const std::string line = interpret_reply(200, json_type, broken_string);
  EXPECT_TRUE(line.ends_with("; last read: '..." + std::string(55, 'a') + "<U+0001>'")) << line;
}

// Replies built to exhaust memory or time, and members that the contract does not read,
// of any shape and wherever they stand: only the top-level members and "image"'s "url"
// count, a later duplicate wins, and nesting beyond 64 levels is refused.
TEST(InterpretReply, ReadsOnlyTheContractsMembersAndRefusesDeepNesting) {
  const auto repeat = [](std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
  };
  const std::string too_deep = "Error: the reply nests deeper than 64 levels";
  // The bodies are owned strings because they are joined from temporaries, which a string_view
  // would outlive. The depth limit counts the outermost container: an object around 63 arrays
  // makes 64 levels and passes, one around 64 objects makes 65 and fails. A later image replaces
  // the earlier one whole, so {"x":1} after a good image leaves no url.
  const struct {
    std::string body, line;
  } cases[] = {
      {repeat("[", 1'000'000), too_deep},
      {repeat("[", 65) + repeat("]", 65), too_deep},
      {R"({"status_code":400,"x":)" + repeat(R"({"a":)", 64) + "1" + repeat("}", 64) + "}",
       too_deep},
      {R"({"status_code":400,"status_txt":"at 64","x":)" + repeat("[", 63) + repeat("]", 63) + "}",
       "Error: at 64"},
      {R"({"x":[)" + repeat("{},", 500'000) + R"({}],"status_code":200,"image":{"url":"u"}})", "u"},
      {R"({"x":")" + std::string(100'000, 'a') + R"(\"","status_code":400,"status_txt":"t"})",
       "Error: t"},
      {R"({"x":")" + std::string(4 << 20, 'a') + R"(","status_code":400,"status_txt":"t"})",
       "Error: the reply holds a text longer than 128 KiB, far beyond any real reply"},
      {R"({"status_code":200,"image":{"a":{"b":[1,{"url":"inner"}]},"url":"right"},"url":"top"})",
       "right"},
      {R"({"a":{"status_code":200,"image":{"url":"nested"}},"status_code":400,"status_txt":"top"})",
       "Error: top"},
      {R"([{"status_code":200,"image":{"url":"u"}}])",
       "Error: the reply is a JSON array, not an object"},
      {R"({"status_code":200,"image":{"url":{"url":"u"}}})",
       "Error: the service reported success but sent no usable link"},
      {R"({"status_code":200,"image":{"url":["u"]}})",
       "Error: the service reported success but sent no usable link"},
      {R"({"status_code":200,"status_code":400,"status_txt":"a","status_txt":"last"})",
       "Error: last"},
      {R"({"image":{"url":"first"},"status_code":200,"image":{"url":"last"}})", "last"},
      {R"({"status_code":200,"image":{"url":"first"},"image":{"x":1}})",
       "Error: the service reported success but sent no usable link"},
      {R"({"status_code":200,"image":{"url":"u"},"image":[]})",
       "Error: the reply's \"image\" is array, not an object"},
      {R"({"status_code":400,"status_txt":{"text":"t"}})",
       "Error: the reply's \"status_txt\" is object, not text"},
      // Blank space: some is fine, a run beyond 64 KiB is refused before the parser keeps it.
      {"\n\n" + std::string(60'000, ' ') + R"({"status_code":400,"status_txt":"t"})", "Error: t"},
      {std::string(65 * 1024, '\n'),
       "Error: the reply holds more than 64 KiB of blank space in a row, far beyond any real "
       "reply"},
      {R"({"status_code":400,"status_txt":"t",)" + std::string(1 << 20, ' ') + "}",
       "Error: the reply holds more than 64 KiB of blank space in a row, far beyond any real "
       "reply"},
  };
  for (const auto& c : cases) {
    // Bodies here exceed 4 MiB, so a failed check prints at most the first 80 bytes.
    EXPECT_EQ(interpret_reply(200, json_type, c.body), c.line) << c.body.substr(0, 80);
  }
}

TEST(InterpretReply, DecodesTheBodyByItsDeclaredCharset) {
  // An ordinary literal, not a raw one, so that \xE9 becomes a single byte: an accented e in
  // ISO-8859-1, but in UTF-8 the start of a sequence that the closing quote cuts short.
  const std::string_view latin1 = "{\"status_code\":400,\"status_txt\":\"caf\xE9\"}";
  EXPECT_EQ(interpret_reply(200, "application/json; charset=iso-8859-1", latin1),
            "Error: caf\xC3\xA9");
  // The broken sequence becomes U+FFFD, bytes EF BF BD, and the rest of the reply still counts.
  EXPECT_EQ(interpret_reply(200, json_type, latin1), "Error: caf\xEF\xBF\xBD");
  // Neither an empty content type nor a UTF-8 byte order mark, EF BB BF, before the object spoils
  // the parse.
  EXPECT_EQ(interpret_reply(200, "", "\xEF\xBB\xBF{\"status_code\":400}"), "Error: Unknown Error");
}

}  // namespace
}  // namespace piclink
