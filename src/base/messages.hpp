#pragma once
// The fixed texts of the failures piclink reports, shared by the layers that detect them.

#include <cstdint>
#include <string>
#include <string_view>

namespace piclink {

// The failure for a final reply whose HTTP status is not 200, before the status itself.
inline constexpr std::string_view status_failure_prefix = "Request failed with status code ";
// The failure for a refusal that carries no status_txt.
inline constexpr std::string_view unknown_error = "Unknown Error";
// How a description of a reply that is too big in some way ends.
inline constexpr std::string_view beyond_any_real_reply = ", far beyond any real reply";
// Why a path that names no regular file (a FIFO, a device, a console; a directory where
// the system has no words of its own for it) cannot be used.
inline constexpr std::string_view not_a_regular_file = "not a regular file";
// Why a terminal is not read for an image.
inline constexpr std::string_view a_terminal =
    "it is a terminal; send the image through a pipe instead";
// Why a device that piclink does not read (a disk, a printer, NUL) cannot be used.
inline constexpr std::string_view a_device = "it is a device, not a file or a pipe";
// The failure for an upload that ran out of memory.
inline constexpr std::string_view out_of_memory = "not enough memory for this upload";
// The failure for an https upload redirected to anything but https.
inline constexpr std::string_view left_https = "refused a redirect that would leave https";

// "the endpoint address must begin with http:// or https://: <url>": an endpoint address
// as the user gave it (never with the key's query, and with any password hidden by the
// caller), when it is none.
std::string not_a_web_address(std::string_view url);

// "Request failed with status code <status>".
std::string status_failure(long status);

// "cannot open <path>: <reason>": a file that cannot be uploaded at all.
std::string cannot_open(std::string_view path, std::string_view reason);

// "cannot read <path>: <reason>": a file that failed while it was being sent.
std::string cannot_read(std::string_view path, std::string_view reason);

// "no data came from <path> for <seconds> s, so the upload was given up": a pipe or a
// device that gave nothing for the stall limit.
std::string source_stalled(std::string_view path, long long seconds);

// A number of bytes in the largest unit that states it exactly: "1 MiB", "1536 KiB",
// "100 bytes".
std::string exact_amount(std::uint64_t bytes);

// "cannot read trusted certificates from <path>: <reason>": a trust file that cannot be used.
std::string cannot_read_trusted_certificates(std::string_view path, std::string_view reason);

}  // namespace piclink
