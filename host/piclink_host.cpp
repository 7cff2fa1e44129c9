// piclink-host: a small local stand-in for an image-hosting service.
//
// It takes uploads the way the real service does (POST with ?key=...&format=json and the
// image as the multipart field "source"), keeps them in memory for as long as it runs,
// and serves them back on GET. A wrong or missing key is answered with HTTP 200 and a
// refusal in the JSON body, as the service does.

#include <httplib.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using nlohmann::json;

// One stored image.
struct stored_image {
  std::string name;
  std::string content_type;
  std::string bytes;
};

// Percent-encodes a file name for use as one path segment.
std::string encode_segment(const std::string& name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

// The media type served for a file name, by its extension.
std::string media_type_for(const std::string& name) {
  static const std::map<std::string, std::string> types = {
      {"png", "image/png"},   {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},  {"gif", "image/gif"},
      {"webp", "image/webp"}, {"bmp", "image/bmp"},  {"svg", "image/svg+xml"}};
  const auto dot = name.find_last_of('.');
  if (dot != std::string::npos) {
    std::string extension = name.substr(dot + 1);
    for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (const auto it = types.find(extension); it != types.end()) return it->second;
  }
  return "application/octet-stream";
}

// A refusal, answered with HTTP 200 like the real service.
void refuse(httplib::Response& response, int status_code, const std::string& status_txt) {
  const json body = {{"status_code", status_code}, {"status_txt", status_txt}};
  response.set_content(body.dump(), "application/json");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("A local stand-in image host for trying piclink and for its tests.", "piclink-host");
  std::string key;
  int port = 0;
  app.add_option("--key", key, "The API key that uploads must carry")->required();
  app.add_option("--port", port, "Port on 127.0.0.1 to listen on; 0 picks a free one")
      ->check(CLI::Range(0, 65535));
  CLI11_PARSE(app, argc, argv);

  httplib::Server server;
  std::mutex mutex;
  std::vector<stored_image> images;
  std::string base;

  server.set_payload_max_length(std::size_t{256} << 20);
  server.Post("/api/1/upload", [&](const httplib::Request& request, httplib::Response& response) {
    if (!request.has_param("key") || request.get_param_value("key") != key) {
      return refuse(response, 400, "Invalid API key");
    }
    if (request.get_param_value("format") != "json") {
      return refuse(response, 400, "Unsupported reply format");
    }
    if (!request.has_file("source")) return refuse(response, 400, "No image in field source");
    const httplib::MultipartFormData source = request.get_file_value("source");
    // The reply is made before the image is stored, so that an upload is stored only when
    // it is answered; a name that is not UTF-8 shows with U+FFFD in the JSON, and byte for
    // byte, percent-encoded, in the link.
    const std::lock_guard lock(mutex);
    const std::size_t id = images.size() + 1;
    const std::string link =
        base + "/images/" + std::to_string(id) + "/" + encode_segment(source.filename);
    const json body = {
        {"status_code", 200},
        {"status_txt", "OK"},
        {"image", {{"name", source.filename}, {"size", source.content.size()}, {"url", link}}}};
    response.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                         "application/json");
    images.push_back({source.filename, media_type_for(source.filename), source.content});
  });
  server.Get(R"(/images/(\d+)/.*)",
             [&](const httplib::Request& request, httplib::Response& response) {
               const std::lock_guard lock(mutex);
               const std::size_t id = std::stoul(request.matches[1]);
               if (id == 0 || id > images.size()) {
                 response.status = 404;
                 return;
               }
               const stored_image& image = images[id - 1];
               response.set_content(image.bytes, image.content_type.c_str());
             });

  const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                              : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    std::fprintf(stderr, "piclink-host: cannot listen on 127.0.0.1 port %d\n", port);
    return 1;
  }
  base = "http://127.0.0.1:" + std::to_string(bound);
  std::printf("%s/api/1/upload\n", base.c_str());
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
