#include "idna/idna.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace piclink {
namespace {

// What a name becomes: its ASCII form, or the reason it has none.
struct idna_case {
  std::string name;
  std::string ascii;
  std::optional<idna_error> error = std::nullopt;
};

// Three labels of 63 octets, each with its dot.
const std::string labels_of_63 =
    std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + ".";

void expect_cases(const std::vector<idna_case>& cases) {
  for (const auto& c : cases) {
    const auto got = idna_to_ascii(c.name);
    if (c.error) {
      EXPECT_FALSE(got) << c.name << " gave " << got.value_or("");
      if (!got) {
        EXPECT_EQ(static_cast<int>(got.error()), static_cast<int>(*c.error)) << c.name;
      }
    } else {
      EXPECT_EQ(got.value_or("(refused)"), c.ascii) << c.name;
    }
  }
}

TEST(IdnaToAscii, MapsNamesAsUts46NonTransitionalProcessingDoes) {
  expect_cases({
      {"fa\u00DF.example", "xn--fa-hia.example"},                  // ß kept, not "fass"
      {"\u03B2\u03CC\u03BB\u03BF\u03C2.com", "xn--nxasmm1c.com"},  // βόλος: final ς kept
      {"\u0392\u038C\u039B\u039F\u03A3.com", "xn--nxasmq6b.com"},  // ΒΌΛΟΣ: Σ becomes σ
      {"B\u00DCCHER.example", "xn--bcher-kva.example"},            // upper case
      {"IMAGES.Example", "images.example"},
      {"images.example", "images.example"},
      {"bu\u0308cher.example", "xn--bcher-kva.example"},       // composed to ü (NFC)
      {"b\u00FC\u00ADcher.example", "xn--bcher-kva.example"},  // soft hyphen ignored
      {"\uFF42\u00FC\uFF43\uFF48\uFF45\uFF52.example", "xn--bcher-kva.example"},  // full width
      {"b\u00FCcher\u3002example", "xn--bcher-kva.example"},       // ideographic full stop
      {"b\u00FCcher\uFF0Eexample", "xn--bcher-kva.example"},       // full-width full stop
      {"b\u00FCcher\uFF61example", "xn--bcher-kva.example"},       // half-width full stop
      {"b\u00FCcher.example.", "xn--bcher-kva.example."},          // the root's dot stays
      {"\u4F8B\u3048.jp", "xn--r8jz45g.jp"},                       // Han and Hiragana
      {"abc\u0430\u0431\u0432.example", "xn--abc-8cdfg.example"},  // Latin and Cyrillic
      {"\u2603.example", "xn--n3h.example"},                       // a symbol UTS #46 allows
      {"xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"XN--BCHER-KVA.example", "xn--bcher-kva.example"},
      {"\u00FC" + std::string(55, 'a'), "xn--" + std::string(55, 'a') + "-oxf"},  // 63 octets
      {"\u00FC." + labels_of_63 + std::string(53, 'a') + ".",
       "xn--tda." + labels_of_63 + std::string(53, 'a') + "."},  // 253 octets and the root
  });
}

TEST(IdnaToAscii, AllowsJoinersOnlyWhereTheJoinerRulesDo) {
  expect_cases({
      {"\u0915\u094D\u200D\u0937.example", "xn--11b2ezcw70k.example"},  // ZWJ after a virama
      {"\u0915\u094D\u200C\u0937.example", "xn--11b2ezcs70k.example"},  // ZWNJ after a virama
      {"\u0628\u200C\u0628.example", "xn--ngba799q.example"},  // ZWNJ between joining letters
      {"\u0628\u064B\u200C\u064B\u0628.example", "xn--ngba8ha8704a.example"},  // marks between
      {"a\u200Db.example", "", idna_error::joiner},
      {"a\u200Cb.example", "", idna_error::joiner},
      {"\u0628\u200C.example", "", idna_error::joiner},  // nothing to join on the left
      {"\u200D.example", "", idna_error::joiner},
  });
}

TEST(IdnaToAscii, HoldsNamesWithRightToLeftTextToTheBidiRule) {
  expect_cases({
      {"\u05D0\u05D1.example", "xn--4dbc.example"},          // Hebrew, then a Latin label
      {"\u05D0\u05D1\u05BC.example", "xn--kdb3bd.example"},  // ending in a mark
      {"\u0627\u0661.example", "xn--mgb0j.example"},         // Arabic-Indic digit
      {"\u05D0a.example", "", idna_error::bidi},             // left-to-right in an RTL label
      {"0\u05D0.example", "", idna_error::bidi},             // starts with a digit
      {"\u05D0-.example", "", idna_error::hyphen},
      {"\u05D0\u05D1-\u0661.example", "xn----zhcd19c.example"},
      {"\u05D0\u00B7.example", "", idna_error::bidi},  // ends with ON
      {"\u0627\u0661"
       "1.example",
       "", idna_error::bidi},                     // European and Arabic digits
      {"1a.\u05D0\u05D1", "", idna_error::bidi},  // every label of a bidi name
      {"a\u0300.\u05D0", "xn--0ca.xn--4db"},
  });
}

TEST(IdnaToAscii, RefusesWhatNoHostNameMayBe) {
  expect_cases({
      {"b\xFF"
       "cher.example",
       "", idna_error::not_utf8},
      {"b\xC3", "", idna_error::not_utf8},                 // truncated
      {"\xC0\xAF.example", "", idna_error::not_utf8},      // overlong
      {"\xED\xA0\x80.example", "", idna_error::not_utf8},  // a surrogate
      {"a b.example", "", idna_error::disallowed},
      {"\u00FC_b.example", "", idna_error::disallowed},      // STD3 rules: no underscore
      {"\u00FC\u2488.example", "", idna_error::disallowed},  // ⒈, which maps to "1."
      {"\u00FC\uE000.example", "", idna_error::disallowed},  // private use
      {"\u00FC\u0378.example", "", idna_error::disallowed},  // unassigned
      {"\u0308a.example", "", idna_error::leading_mark},
      {"-b\u00FCcher.example", "", idna_error::hyphen},
      {"b\u00FCcher-.example", "", idna_error::hyphen},
      {"b\u00FC--cher.example", "", idna_error::hyphen},
      {"", "", idna_error::empty_label},
      {".", "", idna_error::empty_label},
      {"\u3002", "", idna_error::empty_label},
      {"b\u00FCcher..example", "", idna_error::empty_label},
      {".b\u00FCcher.example", "", idna_error::empty_label},
      {"b\u00FCcher.example..", "", idna_error::empty_label},
      {"\u00FC" + std::string(56, 'a'), "", idna_error::label_too_long},  // 64 octets as ACE
      // 254 octets
      {"\u00FC." + labels_of_63 + std::string(54, 'a'), "", idna_error::name_too_long},
  });
}

TEST(IdnaToAscii, RefusesXnLabelsThatAreNotPunycodeOfAValidLabel) {
  expect_cases({
      {"xn--bcher-kva.\u00FC", "xn--bcher-kva.xn--tda"},
      {"xn--abc-.example", "", idna_error::bad_ace},         // decodes to ASCII
      {"xn--.example", "", idna_error::bad_ace},             // decodes to nothing
      {"xn--b\u00FCcher.example", "", idna_error::bad_ace},  // not ASCII
      {"xn--99999999999.example", "", idna_error::bad_ace},  // overflows
      {"xn--a-b.example", "", idna_error::bad_ace},          // ends inside a number
      {"xn--a-ccb.example", "", idna_error::bad_ace},        // a and U+0308: not NFC
      {"xn----dha.example", "", idna_error::hyphen},         // "\u00FC-": ends with a hyphen
      {"xn--ss-tub.example", "", idna_error::leading_mark},  // "\u0308ss"
      {"xn--a.example", "", idna_error::disallowed},         // U+0080
  });
}

}  // namespace
}  // namespace piclink
