#include "upload.hpp"

#include <exception>
#include <new>

#include "base/messages.hpp"
#include "form/form_body.hpp"
#include "form/multipart.hpp"
#include "form/query.hpp"
#include "form/read_ahead.hpp"
#include "form/source_file.hpp"
#include "proxy/redact.hpp"
#include "reply/reply.hpp"
#include "reply/result_line.hpp"
#include "text/path.hpp"

namespace piclink {
namespace {

// The result line, ready to print.
std::string upload(const std::string& key, const std::string& url, const std::string& file_path,
                   transport& network, const progress_callback& progress,
                   const source_limits& limits) {
  auto opened = open_source_file(file_path);
  if (!opened) return failure_line(opened.error().message);

  // A typo in the scheme gets piclink's own words, before libcurl's parser gets the
  // address with the key added; a password in the address is not shown.
  if (!is_web_address(url))
    return failure_line(not_a_web_address(without_address_credentials(url)));

  // A pipe, a device or a small file is read whole now, before anything is sent, so that
  // its length can be announced.
  auto content = take_content(std::move(*opened), file_path, limits);
  if (!content) return failure_line(content.error().message);

  const std::string boundary = make_boundary();
  // The name of the file as it was opened: on Windows, "a.png." opens and names "a.png".
  form_body body(part_head(boundary, opened_name(file_path)), std::move(*content),
                 part_tail(boundary), file_path);
  const std::string target = with_query(url, make_querystring(key));
  const std::string content_type = multipart_content_type(boundary);
  auto reply = network.send({target, content_type, body}, progress);
  body.close();

  if (!reply) return failure_line(reply.error().message);
  return reply_line(reply->status, reply->content_type, reply->body);
}

}  // namespace

std::string upload_image_and_get_link(const std::string& key, const std::string& url,
                                      const std::string& file_path, transport& network,
                                      const progress_callback& progress,
                                      const source_limits& limits) {
  try {
    return upload(key, url, file_path, network, progress, limits);
  } catch (const std::bad_alloc&) {
    return failure_line(out_of_memory);
  } catch (const std::exception& e) {
    // Only resource exhaustion or a broken transport get here; still just this path fails.
    return failure_line(e.what());
  }
}

}  // namespace piclink
