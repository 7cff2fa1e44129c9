#pragma once
// Running one transfer in the run's multi handle.

#include <curl/curl.h>

#include "http/curl_run.hpp"

namespace piclink {

// Runs one transfer to its end in the run's multi handle and returns its outcome.
CURLcode perform(const curl_run& run, CURL* handle);

}  // namespace piclink
