#pragma once
// The Windows API for piclink's Windows-only files, and the text conversions they share.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace piclink {

// UTF-8 text as UTF-16 for the wide API; ill-formed bytes become U+FFFD.
std::wstring to_wide(std::string_view text);

// UTF-16 text from the wide API as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view text);

// The system's own description of a Windows error code, in the user's language, as one
// line without a final period.
std::string system_message(DWORD error);

}  // namespace piclink
