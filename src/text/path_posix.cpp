/*
 * Keeps backslashes, drive colons and trailing dots as ordinary characters of a name.
 */
#include "text/path.hpp"

namespace piclink {

// '/' alone separates.
path_rule system_path_rule() { return path_rule::native; }

std::string opened_name(std::string_view path) { return final_component(path); }

// U'c' gives 2 + U'A', U'C'; U'é' stays.
char32_t file_name_upcase(char32_t c) { return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c; }

}  // namespace piclink
