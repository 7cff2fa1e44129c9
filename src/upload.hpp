#pragma once

#include <string>

#include "form/read_ahead.hpp"
#include "transport/transport.hpp"

namespace piclink {

// Uploads the file at file_path to the endpoint url with the API key over network and
// returns the result line: the image's link as the service sent it, or a line starting
// with "Error: " that says what failed. Never throws for a failed upload; every control
// character in the line is escaped, so it is always exactly one line. Tells progress
// (when given) how much of the request has been sent. A pipe or a device is read whole
// first, within limits.
std::string upload_image_and_get_link(const std::string& key, const std::string& url,
                                      const std::string& file_path, transport& network,
                                      const progress_callback& progress = {},
                                      const source_limits& limits = {});

}  // namespace piclink
