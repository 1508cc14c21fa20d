/*
 * Serves the built interface and a bridge to the backend over HTTP on a loopback port. One thread
 * accepts connections and gives each its own thread, which reads requests in turn, checks key and
 * host name, and answers. Command calls are translated into backend calls and their answers back
 * into responses; a few fixed paths steer or read the test backend, and other GET requests name
 * files. An event request instead keeps its connection for good and writes queued events to it.
 * The backend is held by reference and has to outlive the connections.
 */
#include "http_host.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/socket.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "page_shim.h"
#include "qm/core/util/text.h"
#include "qm/framework/file_drag_events.h"

namespace qm::ui_host {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Request = http::request<http::vector_body<std::uint8_t>>;
using Response = http::response<http::string_body>;

// Beast of this Boost hands out its own string_view.
std::string_view sv(beast::string_view text) {
  // The result borrows the request's bytes, so it must not be kept beyond the request.
  return {text.data(), text.size()};
}

constexpr std::string_view kInvokePrefix = "/__qm/invoke/";

// Matches the extension exactly, case included; an unlisted one is sent as plain bytes. The script
// type matters, since browsers refuse module scripts that are not served as JavaScript.
std::string_view content_type(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html")
    return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs")
    return "text/javascript";
  if (ext == ".css")
    return "text/css";
  if (ext == ".png")
    return "image/png";
  if (ext == ".webp")
    return "image/webp";
  if (ext == ".svg")
    return "image/svg+xml";
  if (ext == ".woff2")
    return "font/woff2";
  return "application/octet-stream";
}

// Equal texts, in a time that does not depend on where they differ.
bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  // Gathers the differing bits of all positions, so one unequal byte leaves it non-zero and the
  // loop still runs to the end. Only a difference in length returns early.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Whether every % starts a two-digit hex escape.
bool is_hex_escape(std::string_view text) {
  // "%2F" passes; in "a%2" the % is at 1 and 1 + 2 reaches the size 3, so it is refused before
  // text[i + 2] could be read out of range.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '%' &&
        (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
         !std::isxdigit(static_cast<unsigned char>(text[i + 2]))))
      return false;
  return true;
}

// Returns the first usable value of the name: "/__qm/events?x=1&window=main" gives "main" for
// "window". A pair without "=" or with a broken escape is passed over and the search goes on.
std::optional<std::string> query_value(std::string_view target, std::string_view name) {
  const auto q = target.find('?');
  if (q == std::string_view::npos)
    return std::nullopt;
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const auto eq = pair.find('=');
    if (pair.substr(0, eq) == name && eq != std::string_view::npos &&
        is_hex_escape(pair.substr(eq + 1)))
      return percent_decode(pair.substr(eq + 1));
    if (amp == std::string_view::npos)
      break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

Response plain(const Request& request, http::status status, std::string body) {
  Response response{status, request.version()};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.set(http::field::cache_control, "no-store");
  response.body() = std::move(body);
  response.keep_alive(request.keep_alive());
  // Sets the content length from the body, so it has to come after the body is in place.
  response.prepare_payload();
  return response;
}

}  // namespace

struct HttpHost::Impl {
  HostOptions options;
  HostBackend& backend;
  std::filesystem::path dist_root;
  std::string host_name;  // "127.0.0.1:<port>", once listening
  asio::io_context io;
  // Built on io, so it is declared after it and destroyed before it.
  tcp::acceptor acceptor{io};
  std::thread accept_thread;

  Impl(HostOptions o, HostBackend& b) : options(std::move(o)), backend(b) {}

  void accept_loop() {
    for (;;) {
      // A fresh socket for each round, as the last one was moved into its thread.
      tcp::socket socket(io);
      beast::error_code ec;
      // An error here is also how the loop ends: the destructor shuts the listening socket down
      // and accept returns with one.
      acceptor.accept(socket, ec);
      if (ec)
        return;
      // One thread per connection; the host lives for one test session.
      std::thread([this, s = std::move(socket)]() mutable { serve(std::move(s)); }).detach();
    }
  }

  void serve(tcp::socket socket) {
    // Lives as long as the connection, because a read may already take in bytes of the next
    // request; a buffer made per request would lose them.
    beast::flat_buffer buffer;
    for (;;) {
      // A parser serves a single message, so each round needs its own.
      http::request_parser<http::vector_body<std::uint8_t>> parser;
      // Raises Beast's 1 MB default for request bodies to 64 MiB (67,108,864 bytes). A larger body
      // fails the read, and the connection closes without an answer.
      parser.body_limit(64 * 1024 * 1024);
      beast::error_code ec;
      http::read(socket, buffer, parser, ec);
      if (ec)
        return;
      Request request = parser.release();
      // Checked for every request, not just the first of a kept connection.
      if (!admitted(request)) {
        // The connection ends here, so the answer says so: a client that kept it for its next
        // request would otherwise find it closed under that request.
        Response refusal = plain(request, http::status::forbidden, "forbidden");
        refusal.keep_alive(false);
        http::write(socket, refusal, ec);
        return;
      }
      // Compared as a prefix because the query with the window label follows. The stream has no
      // end that a next request could follow, so the connection is finished afterwards.
      if (request.target().starts_with("/__qm/events")) {
        stream_events(socket, request);
        return;
      }
      Response response = handle(request);
      http::write(socket, response, ec);
      if (ec || !response.keep_alive())
        return;
    }
  }

  // The run's key, and the loopback host name the page was loaded from: a page of another
  // origin cannot send the key, and a rebound name is refused.
  bool admitted(const Request& request) const {
    const auto key = request.find("x-qm-key");
    if (key == request.end() || !same_key(sv(key->value()), options.key))
      return false;
    // A missing Host header reads as empty text, which never equals host_name. The port is part of
    // the comparison.
    return sv(request[http::field::host]) == host_name;
  }

  // Picks by path and method, in order. A fixed path asked with the wrong method falls through:
  // GET /__qm/keyring is looked up as a file, and POST to an unknown path gets "GET only".
  Response handle(const Request& request) {
    const std::string_view target = sv(request.target());
    if (target.starts_with(kInvokePrefix)) {
      if (request.method() != http::verb::post)
        return plain(request, http::status::method_not_allowed, "POST only");
      return invoke(request);
    }
    if (target == "/__qm/record" && request.method() == http::verb::get) {
      Response response = plain(request, http::status::ok, backend.record_json());
      response.set(http::field::content_type, "application/json");
      return response;
    }
    if (target == "/__qm/dialog-answer" && request.method() == http::verb::post) {
      const auto& body = request.body();
      if (auto refused = backend.answer_next_dialog(std::string(body.begin(), body.end())))
        return plain(request, http::status::bad_request, *refused);
      return plain(request, http::status::ok, "queued");
    }
    if (target == "/__qm/keyring" && request.method() == http::verb::post) {
      const std::string body(request.body().begin(), request.body().end());
      // The whole body has to match; "hold" with a trailing newline is refused.
      if (body != "hold" && body != "release")
        return plain(request, http::status::bad_request, "hold or release");
      backend.hold_keyring(body == "hold");
      return plain(request, http::status::ok, body);
    }
    if (target == "/__qm/drag" && request.method() == http::verb::post)
      return drag(request);
    if (request.method() != http::verb::get)
      return plain(request, http::status::method_not_allowed, "GET only");
    return asset(request);
  }

  // Plays the desktop window's part in a drag of files from another program: the main window's
  // page gets the event of {"phase": "enter" | "leave" | "drop", "paths": [text, ...]}.
  Response drag(const Request& request) {
    const auto& body = request.body();
    const auto parsed = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    // Points into `parsed`, so it is valid only while that lives. The contains check comes first
    // because reading a missing key of a const JSON value is undefined.
    const auto* phase = parsed.is_object() && parsed.contains("phase") ? &parsed["phase"] : nullptr;
    std::vector<std::string> paths;
    // Entries that are not texts are dropped without an error: ["/a", 3] sends the one path "/a".
    if (parsed.is_object() && parsed.contains("paths") && parsed["paths"].is_array())
      for (const auto& p : parsed["paths"])
        if (p.is_string())
          paths.push_back(p.get<std::string>());
    std::string_view event;
    if (phase != nullptr && *phase == "enter")
      event = framework::kDragEnterEvent;
    else if (phase != nullptr && *phase == "leave")
      event = framework::kDragLeaveEvent;
    else if (phase != nullptr && *phase == "drop")
      event = framework::kDragDropEvent;
    else
      return plain(request, http::status::bad_request, "phase: enter, leave or drop");
    // The label limits the event to streams subscribed as "main"; other windows get nothing.
    backend.events().emit(event, framework::drag_paths_payload(paths), "main");
    return plain(request, http::status::ok, "sent");
  }

  Response invoke(const Request& request) {
    // Cuts the prefix and then the query: "/__qm/invoke/some_name?x=1" leaves "some_name".
    std::string_view rest = sv(request.target()).substr(kInvokePrefix.size());
    rest = rest.substr(0, rest.find('?'));
    if (!is_hex_escape(rest))
      return plain(request, http::status::bad_request, "bad command name");
    std::string name = percent_decode(rest);
    const auto window = request.find("x-qm-window");
    std::string label = window == request.end() ? "main" : std::string(sv(window->value()));

    app::Headers headers;
    // The call's own headers travel as one percent-encoded JSON object in a single HTTP header. A
    // broken escape is turned into a discarded value, so the object check below also covers it.
    if (const auto h = request.find("x-qm-headers"); h != request.end()) {
      const std::string_view text = sv(h->value());
      auto parsed = is_hex_escape(text)
                        ? nlohmann::json::parse(percent_decode(text), nullptr, false)
                        : nlohmann::json(nlohmann::json::value_t::discarded);
      if (!parsed.is_object())
        return plain(request, http::status::bad_request, "bad x-qm-headers");
      for (const auto& [k, v] : parsed.items()) {
        if (!v.is_string())
          return plain(request, http::status::bad_request, "bad x-qm-headers");
        // Names are lowered so that a lookup need not care about case. Of two names that differ
        // only in case, the later one overwrites the earlier.
        std::string lower = k;
        for (char& c : lower)
          c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        headers[lower] = v.get<std::string>();
      }
    }

    // An exact comparison: the type with a parameter after it, or no type at all, makes the body
    // count as JSON.
    const bool raw = sv(request[http::field::content_type]) == "application/octet-stream";
    app::Payload payload;
    if (raw) {
      payload = request.body();
    } else {
      const auto& body = request.body();
      // An empty body is not valid JSON either, so a command without arguments still has to send a
      // value such as {}.
      auto parsed = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
      if (parsed.is_discarded()) {
        // Unlike the refusals above, this goes out through answer(), with status 200 and the form
        // of a bridge answer.
        app::BridgeAnswer bad =
            app::error_text_answer("invalid JSON payload for command `" + name + "`");
        return answer(request, std::move(bad));
      }
      payload = std::move(parsed);
    }
    // Blocks this connection's thread until the command is done; other connections go on in
    // theirs, so a held keyring call can still be released by another request.
    return answer(request, backend.call(std::move(name), std::move(payload), std::move(headers),
                                        std::move(label)));
  }

  // Every kind of answer has status 200; the x-qm-answer header tells the page whether it holds a
  // result ("ok"), a command's error ("error") or raw bytes ("bytes").
  static Response answer(const Request& request, app::BridgeAnswer answer) {
    Response response{http::status::ok, request.version()};
    response.set(http::field::cache_control, "no-store");
    response.keep_alive(request.keep_alive());
    if (auto* json = std::get_if<app::JsonAnswer>(&answer)) {
      response.set("x-qm-answer", "ok");
      response.set(http::field::content_type, "application/json");
      response.body() = std::move(json->json);
    } else if (auto* secret = std::get_if<app::SecretJsonAnswer>(&answer)) {
      response.set("x-qm-answer", "ok");
      response.set(http::field::content_type, "application/json");
      response.body().assign(secret->json.view());
    } else if (auto* error = std::get_if<app::ErrorAnswer>(&answer)) {
      response.set("x-qm-answer", "error");
      response.set(http::field::content_type, "application/json");
      response.body() = std::move(error->json);
    } else {
      // The last kind left: std::get throws if the variant ever gains another one without a branch
      // above.
      const auto& bytes = std::get<app::BytesAnswer>(answer).bytes;
      response.set("x-qm-answer", "bytes");
      response.set(http::field::content_type, "application/octet-stream");
      response.body().assign(bytes.begin(), bytes.end());
    }
    response.prepare_payload();
    return response;
  }

  Response asset(const Request& request) {
    std::string_view path = sv(request.target());
    path = path.substr(0, path.find_first_of("?#"));
    if (path == "/")
      path = "/index.html";
    if (!is_hex_escape(path))
      return plain(request, http::status::bad_request, "bad path");
    // Decoded first and normalised after, so an escaped ".." is seen too: "/a/%2e%2e/b.js" becomes
    // "b.js", while "/%2e%2e/x" stays "../x" and is refused below. Dropping one slash leaves
    // "//etc" absolute, which is refused as well.
    const std::filesystem::path relative =
        std::filesystem::path(percent_decode(path).substr(1)).lexically_normal();
    // Only files below the interface's folder: no "..", no absolute names.
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..")
      return plain(request, http::status::not_found, "not found");
    const std::filesystem::path file = dist_root / relative;
    std::error_code ec;
    // The error-code form reports a missing or unreadable path as false instead of throwing; a
    // folder is no regular file and gets the same answer.
    if (!std::filesystem::is_regular_file(file, ec))
      return plain(request, http::status::not_found, "not found");
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    Response response{http::status::ok, request.version()};
    response.set(http::field::content_type, std::string(content_type(file)));
    response.set(http::field::cache_control, "no-store");
    response.keep_alive(request.keep_alive());
    // The shim goes into the start page alone. The comparison uses the normalised name, so "/" and
    // "/./index.html" both get it.
    response.body() = relative == "index.html" ? with_page_shim(content.str()) : content.str();
    response.prepare_payload();
    return response;
  }

  // Server-sent events until the page goes away: each back-end event as one message, and a
  // comment every second so that a closed page is noticed.
  void stream_events(tcp::socket& socket, const Request& request) {
    const std::string label = query_value(sv(request.target()), "window").value_or("main");
    // Subscribed before the head is written, so an event sent once the page sees its stream open
    // is not missed.
    auto queue = backend.events().subscribe(label);
    // Written by hand without a length, as the body lasts until the connection closes. A line that
    // starts with a colon is a comment, which the page's event reader ignores.
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
        "Connection: close\r\n\r\n: open\n\n";
    beast::error_code ec;
    asio::write(socket, asio::buffer(head), ec);
    while (!ec) {
      std::string chunk;
      // Everything waiting goes out in one write. A message fits on one "data:" line because JSON
      // text from dump() escapes line breaks; a raw one would split the event.
      for (const std::string& message : queue->wait_take(std::chrono::seconds(1)))
        chunk += "data: " + message + "\n\n";
      if (chunk.empty())
        chunk = ": ping\n\n";
      asio::write(socket, asio::buffer(chunk), ec);
    }
    // Reached when a write fails, which is how a closed page shows; without it emit would go on
    // filling a queue that nobody reads.
    backend.events().unsubscribe(queue);
  }
};

Result<std::unique_ptr<HttpHost>, std::string> HttpHost::start(HostOptions options,
                                                               HostBackend& backend) {
  auto impl = std::make_unique<Impl>(std::move(options), backend);
  std::error_code fs_ec;
  // Resolves the folder once to an absolute path, so later changes of the working folder do not
  // matter; a folder that does not exist fails here.
  impl->dist_root = std::filesystem::canonical(impl->options.dist, fs_ec);
  if (fs_ec || !std::filesystem::is_regular_file(impl->dist_root / "index.html"))
    return fail("no built interface in " + impl->options.dist.string());
  beast::error_code ec;
  // Port 0 lets the system pick a free port, which is known only after the bind.
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl->acceptor.open(endpoint.protocol(), ec);
  if (!ec)
    impl->acceptor.bind(endpoint, ec);
  if (!ec)
    impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    return fail("cannot listen on 127.0.0.1: " + ec.message());
  // Set before the accept thread starts, because the connection threads read it without a lock.
  impl->host_name = "127.0.0.1:" + std::to_string(impl->acceptor.local_endpoint().port());
  // Captures the bare pointer: moving the unique_ptr into the host leaves the Impl at the same
  // address.
  impl->accept_thread = std::thread([p = impl.get()] { p->accept_loop(); });
  return std::unique_ptr<HttpHost>(new HttpHost(std::move(impl)));
}

HttpHost::HttpHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpHost::~HttpHost() {
  // Wakes the blocked accept; the connection threads end with the process.
  ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
  // Joined before the Impl goes, as the loop uses its acceptor and destroying a joinable
  // std::thread ends the process.
  if (impl_->accept_thread.joinable())
    impl_->accept_thread.join();
}

std::uint16_t HttpHost::port() const {
  return impl_->acceptor.local_endpoint().port();
}

}  // namespace qm::ui_host
