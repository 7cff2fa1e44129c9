// The proxy variables read from the environment block itself, where every name is as it was
// set: GetEnvironmentVariableW, and the C library's getenv, find a name in any case.

#include "proxy/proxy_variables.hpp"

#include <optional>

#include "base/c_handle.hpp"
#include "base/windows.hpp"

namespace piclink {
namespace {

// Owns the block that GetEnvironmentStringsW hands back.
using environment_block = c_handle<wchar_t, &FreeEnvironmentStringsW>;

// The value of the first entry of block named exactly name, if any. Entries are
// "name=value", each ended by a null and the block by an empty one; those that begin with
// "=" are the current directories of drives ("=C:=C:\pics").
std::optional<std::wstring> exact_value(const wchar_t* block, std::wstring_view name) {
  for (const wchar_t* entry = block; *entry != L'\0';) {
    const std::wstring_view text(entry);
    if (text.size() > name.size() && text[name.size()] == L'=' && text.starts_with(name)) {
      return std::wstring(text.substr(name.size() + 1));
    }
    entry += text.size() + 1;
  }
  return std::nullopt;
}

}  // namespace

std::vector<proxy_setting> read_proxy_variables() {
  std::vector<proxy_setting> settings;
  const environment_block block(GetEnvironmentStringsW());
  if (!block) return settings;
  for (const std::string_view name : proxy_variable_names) {
    if (auto value = exact_value(block.get(), to_wide(name))) {
      settings.push_back({std::string(name), to_utf8(*value)});
    }
  }
  return settings;
}

}  // namespace piclink
