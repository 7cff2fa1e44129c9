#include "upload.hpp"

#include <exception>

#include "form_body.hpp"
#include "multipart.hpp"
#include "path.hpp"
#include "query.hpp"
#include "reply.hpp"
#include "result_line.hpp"
#include "source_file.hpp"

namespace piclink {
namespace {

// The result line, ready to print.
std::string upload(const std::string& key, const std::string& url, const std::string& file_path,
                   const transfer_limits& limits, const progress_callback& progress) {
  const std::string querystring = make_querystring(key);
  auto opened = open_source_file(file_path);
  if (!opened) return failure_line(opened.error().message);

  const std::string boundary = make_boundary();
  form_body body(part_head(boundary, final_component(file_path)), std::move(*opened),
                 part_tail(boundary), file_path);
  auto outcome =
      post(with_query(url, querystring), multipart_content_type(boundary), body, limits, progress);
  body.close();

  if (!outcome) return failure_line(outcome.error().message);
  return reply_line(outcome->status, outcome->content_type, outcome->body);
}

}  // namespace

std::string upload_image_and_get_link(const std::string& key, const std::string& url,
                                      const std::string& file_path) {
  return upload_image_and_get_link(key, url, file_path, transfer_limits{});
}

std::string upload_image_and_get_link(const std::string& key, const std::string& url,
                                      const std::string& file_path, const transfer_limits& limits,
                                      const progress_callback& progress) {
  try {
    return upload(key, url, file_path, limits, progress);
  } catch (const std::exception& e) {
    // Only resource exhaustion or a broken libcurl get here; still just this path fails.
    return failure_line(e.what());
  }
}

}  // namespace piclink
