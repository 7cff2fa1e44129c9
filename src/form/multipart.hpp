#pragma once

#include <string>
#include <string_view>

namespace piclink {

// Escapes a file name for a Content-Disposition parameter the way HTML forms do:
// '"' becomes %22, CR %0D and LF %0A. Every other byte, UTF-8 included, is kept.
std::string escape_filename(std::string_view filename);

// A fresh random boundary, never repeated within a run, that no sane file contains.
std::string make_boundary();

// The Content-Type header value that names boundary.
std::string multipart_content_type(std::string_view boundary);

// Everything in front of the file's bytes: the opening delimiter and the part's only
// header, Content-Disposition: form-data; name="source"; filename="...".
std::string part_head(std::string_view boundary, std::string_view filename);

// Everything after the file's bytes: the closing delimiter.
std::string part_tail(std::string_view boundary);

}  // namespace piclink
