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

// path (UTF-8) as the wide file API is to be given it, so that no length limit of 260
// characters applies whatever the machine's LongPathsEnabled setting: made absolute and
// normalised by GetFullPathNameW as Windows normalises any path it opens ('/' made '\',
// "." and ".." resolved, the trailing dots and spaces of the final component trimmed),
// then prefixed with \\?\ (\\?\UNC\ for a share), which tells Windows to take it as
// it stands. A path that begins with \\?\ is kept as given; a device's (\\.\, which
// names such as "NUL" become) is kept as GetFullPathNameW gives it; and a path that
// GetFullPathNameW refuses is kept as given, for the file API to refuse in its own words.
std::wstring system_path(std::string_view path);

// The system's own description of a Windows error code, in the user's language, as one
// line without a final period.
std::string system_message(DWORD error);

}  // namespace piclink
