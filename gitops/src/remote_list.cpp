// gitops/remote_list.cpp — request shapes of the three hosting APIs, paging and row mapping.
#include "qm/gitops/remote_list.h"

#include <nlohmann/json.hpp>

#include "qm/core/util/text.h"
#include "text.h"

namespace qm::gitops {

namespace {

using nlohmann::json;

// Fetches the repositories visible to a token from GitHub, GitLab or Gitee and maps them to one
// row type. The listing loop builds a request per page, sends it through the given transport,
// checks the status, then parses the body and converts its elements. The first failed page ends
// the whole listing with an error, and rows gathered so far are dropped. GitHub and GitLab get the
// token in a header but Gitee in the URL, which is why URLs are held as secrets and transport
// messages are scrubbed before they become error text.
constexpr std::size_t kPageSize = 100;
constexpr std::string_view kGitHubApiHost = "api.github.com";
constexpr std::string_view kGitLabHost = "gitlab.com";
constexpr std::string_view kGiteeHost = "gitee.com";

// Works byte by byte, so a UTF-8 character becomes several escapes. The unsigned type keeps c >> 4
// within 0 to 15 for bytes above 0x7F; a comma (0x2C) becomes "%2C".
std::string form_escape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

struct Param {
  std::string_view name;
  std::string_view value;
};

// Only values are escaped; names are written as they are, and the base must not already hold a
// query, since the first separator is "?".
SecretString build_url(std::string_view base, std::initializer_list<Param> params) {
  SecretString url;
  url.append(base);
  char sep = '?';
  for (const Param& p : params) {
    url.push_back(sep);
    url.append(p.name);
    url.push_back('=');
    std::string escaped = form_escape(p.value);
    url.append(escaped);
    // The value may be the access token, so its plain-string copy is wiped before being freed.
    secure_zero(escaped.data(), escaped.size());
    sep = '&';
  }
  return url;
}

SecretString header(std::string_view name, std::string_view value) {
  SecretString h;
  h.append(name);
  h.append(": ");
  h.append(value);
  return h;
}

// The base without surrounding white space and trailing "/"; nothing when blank.
std::optional<std::string> clean_base(std::optional<std::string_view> base) {
  if (!base)
    return std::nullopt;
  std::string_view b = trim_white_space(*base);
  // A slash left at the end would double up with the appended API paths and stop the "/api/v3" and
  // "/api/v4" suffix checks from matching.
  while (!b.empty() && b.back() == '/')
    b.remove_suffix(1);
  if (b.empty())
    return std::nullopt;
  return std::string(b);
}

HttpRequest page_request(GitHost host, const std::optional<std::string>& base,
                         const SecretString& token, int page) {
  const std::string page_text = std::to_string(page);
  const std::string per_page = std::to_string(kPageSize);
  HttpRequest r;
  switch (host) {
    case GitHost::kGitHub: {
      std::string api = "https://" + std::string(kGitHubApiHost);
      if (base) {
        api = (base->find(kGitHubApiHost) != std::string::npos || base->ends_with("/api/v3"))
                  ? *base
                  : *base + "/api/v3";
      }
      r.url = build_url(api + "/user/repos",
                        {{"per_page", per_page},
                         {"page", page_text},
                         {"sort", "full_name"},
                         {"affiliation", "owner,collaborator,organization_member"}});
      SecretString auth;
      auth.append("Bearer ");
      auth.append(token.view());
      r.headers.push_back(header("Authorization", auth.view()));
      r.headers.push_back(header("Accept", "application/vnd.github+json"));
      r.headers.push_back(header("X-GitHub-Api-Version", "2022-11-28"));
      break;
    }
    case GitHost::kGitLab: {
      std::string site = "https://" + std::string(kGitLabHost);
      if (base) {
        site = *base;
        // The suffix is cut (7 is the length of "/api/v4") because it is added again below, so a
        // base works with or without it.
        if (site.ends_with("/api/v4"))
          site.resize(site.size() - 7);
      }
      r.url = build_url(site + "/api/v4/projects", {{"membership", "true"},
                                                    {"per_page", per_page},
                                                    {"page", page_text},
                                                    {"order_by", "path"},
                                                    {"sort", "asc"}});
      r.headers.push_back(header("PRIVATE-TOKEN", token.view()));
      break;
    }
    case GitHost::kGitee:
      r.url = build_url("https://" + std::string(kGiteeHost) + "/api/v5/user/repos",
                        {{"access_token", token.view()},
                         {"per_page", per_page},
                         {"page", page_text},
                         {"sort", "full_name"}});
      break;
  }
  return r;
}

// Never lets the address or the token into a message, whatever the client wrote.
std::string scrub(std::string message, const HttpRequest& request, const SecretString& token) {
  auto erase_all = [&](std::string_view needle, std::string_view with) {
    // An empty needle matches at every position, and each insertion would lengthen the text, so
    // the loop would never end.
    if (needle.empty())
      return;
    for (std::size_t p = message.find(needle); p != std::string::npos;
         p = message.find(needle, p + with.size())) {
      message.replace(p, needle.size(), with);
    }
  };
  // The URL goes first: it can contain the token, and once that part was replaced the full address
  // would no longer match.
  erase_all(request.url.view(), "***");
  erase_all(token.view(), "***");
  return message;
}

// The pointer refers into obj and lives only as long as it. A key holding JSON null still gives a
// non-null pointer, so callers check the type as well.
const json* member(const json& obj, const char* name) {
  auto it = obj.find(name);
  return it == obj.end() ? nullptr : &*it;
}

// A missing key, null and a value of another type all count as absent, so get never throws on a
// wrong type.
std::optional<std::string> required_text(const json& obj, const char* name) {
  const json* v = member(obj, name);
  if (v == nullptr || !v->is_string())
    return std::nullopt;
  return v->get<std::string>();
}

std::optional<std::string> optional_text(const json& obj, const char* name) {
  return required_text(obj, name);
}

std::optional<std::string> non_empty_text(const json& obj, const char* name) {
  auto t = optional_text(obj, name);
  if (t && t->empty())
    return std::nullopt;
  return t;
}

// Anything but a real JSON true reads as false, including a missing key.
bool flag(const json& obj, const char* name) {
  const json* v = member(obj, name);
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

std::string nested_text(const json& obj, const char* outer, const char* inner) {
  const json* o = member(obj, outer);
  if (o == nullptr || !o->is_object())
    return {};
  return optional_text(*o, inner).value_or("");
}

// Returns nothing when a name or address the host's branch requires is absent, and the listing
// then skips that element instead of failing. Other fields may be missing and fall back to empty
// or false.
std::optional<RemoteRepo> from_element(GitHost host, const json& e) {
  if (!e.is_object())
    return std::nullopt;
  RemoteRepo r;
  switch (host) {
    case GitHost::kGitHub: {
      auto name = required_text(e, "name"), full = required_text(e, "full_name"),
           ssh = required_text(e, "ssh_url"), https = required_text(e, "clone_url");
      if (!name || !full || !ssh || !https)
        return std::nullopt;
      r.name = *name;
      r.full_name = *full;
      r.ssh_url = *ssh;
      r.https_url = *https;
      r.group = nested_text(e, "owner", "login");
      r.description = optional_text(e, "description");
      r.is_private = flag(e, "private");
      r.fork = flag(e, "fork");
      r.archived = flag(e, "archived");
      r.pushed_at = optional_text(e, "pushed_at");
      break;
    }
    case GitHost::kGitLab: {
      auto name = required_text(e, "path"), full = required_text(e, "path_with_namespace"),
           ssh = required_text(e, "ssh_url_to_repo"), https = required_text(e, "http_url_to_repo");
      if (!name || !full || !ssh || !https)
        return std::nullopt;
      r.name = *name;
      r.full_name = *full;
      r.ssh_url = *ssh;
      r.https_url = *https;
      r.group = nested_text(e, "namespace", "full_path");
      r.description = non_empty_text(e, "description");
      const json* vis = member(e, "visibility");
      // Every visibility other than "public" counts as private, so "internal" does too; a missing
      // field does not.
      r.is_private = vis != nullptr && vis->is_string() && vis->get<std::string>() != "public";
      const json* forked = member(e, "forked_from_project");
      // Here a fork is told by a non-null parent entry, not by a boolean.
      r.fork = forked != nullptr && !forked->is_null();
      r.archived = flag(e, "archived");
      r.pushed_at = optional_text(e, "last_activity_at");
      break;
    }
    case GitHost::kGitee: {
      auto name = required_text(e, "path"), full = required_text(e, "full_name"),
           ssh = required_text(e, "ssh_url");
      if (!name || !full || !ssh)
        return std::nullopt;
      r.name = *name;
      r.full_name = *full;
      r.ssh_url = *ssh;
      // Built from the full name, so a missing https address does not reject the row as it does
      // for the other two hosts.
      r.https_url = "https://" + std::string(kGiteeHost) + "/" + *full + ".git";
      r.group = nested_text(e, "namespace", "path");
      r.description = non_empty_text(e, "description");
      r.is_private = flag(e, "private");
      r.fork = flag(e, "fork");
      r.pushed_at = optional_text(e, "pushed_at");
      break;
    }
  }
  r.default_branch = optional_text(e, "default_branch");
  return r;
}

// Parsing is told not to throw, so a body that is not JSON falls through to the status number, for
// example "429", as the message.
RemoteListError forbidden_from(const HttpResponse& response) {
  json body = json::parse(response.body, nullptr, false);
  if (!body.is_discarded() && body.is_object()) {
    const json* m = member(body, "message");
    if (m != nullptr && m->is_string())
      return RemoteListError::forbidden(m->get<std::string>());
  }
  return RemoteListError::forbidden(std::to_string(response.status));
}

}  // namespace

std::string remote_list_error_text(const RemoteListError& e) {
  const std::string host(git_host_label(e.host()));
  switch (e.kind()) {
    case RemoteListError::Kind::kUnauthorized:
      return "Token 无效或已过期";
    case RemoteListError::Kind::kForbidden:
      return "Token 没有读取仓库列表的权限，或请求过于频繁：" + e.message();
    case RemoteListError::Kind::kStatus:
      return host + " 返回错误 " + std::to_string(e.status_code());
    case RemoteListError::Kind::kDecode:
      return "无法解析 " + host + " 返回的数据";
    case RemoteListError::Kind::kNetwork:
      return "连不上 " + host + "：" + e.message();
  }
  return {};
}

// Applies the same mapping as the listing to a single element; text that is not valid JSON gives
// nothing.
std::optional<RemoteRepo> remote_repo_from_json(GitHost host, std::string_view element_json) {
  json e = json::parse(element_json, nullptr, false);
  if (e.is_discarded())
    return std::nullopt;
  return from_element(host, e);
}

Result<std::vector<RemoteRepo>, RemoteListError> remote_repo_list(
    GitHost host, std::optional<std::string_view> base_url, const SecretString& token,
    HttpTransport& transport) {
  // Gitee has a fixed host, so a base given for it is ignored; for the others a blank base means
  // the public site.
  const std::optional<std::string> base =
      host == GitHost::kGitee ? std::nullopt : clean_base(base_url);
  // Checked before the first request, so the token is not sent to a plain http base.
  if (base && !ascii_iequals(std::string_view(*base).substr(0, 8), "https://")) {
    return RemoteListError::network(host, "只支持 https 地址");
  }
  std::vector<RemoteRepo> rows;
  // Reaching the page limit is not an error: the rows read up to then are returned as if complete.
  for (int page = 1; page <= kMaxListPages; ++page) {
    const HttpRequest request = page_request(host, base, token, page);
    auto got = transport.get(request);
    if (!got) {
      // An oversized answer is reported as undecodable data, not as a connection problem.
      if (got.error().kind == HttpFailure::Kind::kTooLarge)
        return RemoteListError::decode(host);
      return RemoteListError::network(host, scrub(got.error().message, request, token));
    }
    const HttpResponse& response = *got;
    if (response.status == 401)
      return RemoteListError::unauthorized();
    if (response.status == 403 || response.status == 429)
      return forbidden_from(response);
    if (response.status != 200) {
      return RemoteListError::status(host, static_cast<std::uint16_t>(response.status));
    }
    json body = json::parse(response.body, nullptr, false);
    if (body.is_discarded() || !body.is_array())
      return RemoteListError::decode(host);
    for (const json& element : body) {
      if (auto row = from_element(host, element))
        rows.push_back(std::move(*row));
    }
    // Counts the elements received, not the rows kept, so skipped elements cannot make a full page
    // look like the last. With 250 repositories the pages hold 100, 100 and 50, and the third ends
    // the loop; with exactly 200, an empty third page does.
    if (body.size() < kPageSize)
      break;
  }
  return rows;
}

// Creates a transport for this one listing and passes it to the overload above. A failure here
// needs no scrubbing, as the token has not been handed over yet.
Result<std::vector<RemoteRepo>, RemoteListError> remote_repo_list(
    GitHost host, std::optional<std::string_view> base_url, const SecretString& token,
    const HttpsOptions& options) {
  auto transport = make_https_transport(options);
  if (!transport)
    return RemoteListError::network(host, transport.error().message);
  return remote_repo_list(host, base_url, token, **transport);
}

}  // namespace qm::gitops
