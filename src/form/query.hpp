#pragma once

#include <string>
#include <string_view>

namespace piclink {

// Encodes text as application/x-www-form-urlencoded: a space becomes '+', the bytes
// A-Z a-z 0-9 - . _ ~ stay as they are, and every other byte becomes %XX.
std::string form_urlencode(std::string_view text);

// The upload's query: the key first, then format=json, both form-encoded.
std::string make_querystring(std::string_view key);

// Whether url begins with "http://" or "https://", in any case: the only endpoint
// addresses piclink takes.
bool is_web_address(std::string_view url);

// Adds querystring to the query of url (after '&' when url already has one) and drops
// any fragment, which is never sent.
std::string with_query(std::string_view url, std::string_view querystring);

}  // namespace piclink
