#include "qm/framework/file_drag_events.h"

#include <optional>

#include "qm/core/json/json_writer.h"
#include "qm/core/util/hex.h"
#include "qm/core/util/text.h"
#include "qm/core/util/utf8.h"

namespace qm::framework {
namespace {

constexpr std::string_view kFileScheme = "file://";

// The bytes of a percent-encoded path; nothing when an escape is broken or encodes a NUL,
// which no file name can hold.
std::optional<std::string> percent_decoded_path(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size())
      return std::nullopt;
    const int high = hex_digit_value(text[i + 1]);
    const int low = hex_digit_value(text[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0))
      return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

// The scheme compared without regard to letter case, as URI schemes are.
bool has_file_scheme(std::string_view uri) {
  return uri.size() >= kFileScheme.size() &&
         ascii_iequals(uri.substr(0, kFileScheme.size()), kFileScheme);
}

std::optional<std::string> local_path_of_uri(std::string_view uri) {
  if (!has_file_scheme(uri))
    return std::nullopt;
  std::string_view rest = uri.substr(kFileScheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos)
    return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost")
    return std::nullopt;
  rest = rest.substr(slash);
  // A query or fragment has no place in a file name a file manager hands over.
  if (rest.find_first_of("?#") != std::string_view::npos)
    return std::nullopt;
  auto path = percent_decoded_path(rest);
  if (!path || !is_valid_utf8(*path))
    return std::nullopt;
  return path;
}

}  // namespace

std::vector<std::string> local_paths_of_uri_list(std::string_view uri_list) {
  std::vector<std::string> paths;
  while (!uri_list.empty()) {
    const std::size_t end = uri_list.find('\n');
    std::string_view line = uri_list.substr(0, end);
    uri_list = end == std::string_view::npos ? std::string_view{} : uri_list.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (line.empty() || line.front() == '#')
      continue;
    if (auto path = local_path_of_uri(line))
      paths.push_back(std::move(*path));
  }
  return paths;
}

std::string drag_paths_payload(std::span<const std::string> paths) {
  core::JsonWriter w;
  w.begin_object();
  w.key("paths");
  w.begin_array();
  for (const auto& p : paths)
    w.string(p);
  w.end_array();
  w.end_object();
  return w.take();
}

}  // namespace qm::framework
