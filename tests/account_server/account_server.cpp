#include "account_server.h"

#include <time.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include <sodium.h>
#include <sqlite3.h>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "qm/testing/temp_dir.h"
#include "server_impl.h"

namespace qm::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// The sizes are compared first because this form of std::equal reads as many characters of b as a
// has. The casts are needed since tolower is undefined for negative char values.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A write error is dropped on purpose: the client may have given up already, for example during a
// scripted delay, and that must not throw out of a session thread.
void write_raw(tcp::socket& socket, const std::string& bytes) {
  boost::system::error_code ec;
  asio::write(socket, asio::buffer(bytes), ec);
}

// The processor time of the calling thread so far.
std::chrono::nanoseconds serving_thread_cpu_time() {
  // The clock belongs to the calling thread, so a difference means something only if both readings
  // are taken on the same one, as serve() does.
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::string head_text(int status, const std::string& reason, const std::string& content_type,
                      std::size_t length,
                      const std::vector<std::pair<std::string, std::string>>& extra) {
  // The length is a parameter of its own and not taken from a body, which lets a scripted answer
  // announce more than it sends. An empty content type leaves that header out.
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  head += "Content-Length: " + std::to_string(length) + "\r\n";
  if (!content_type.empty())
    head += "Content-Type: " + content_type + "\r\n";
  for (const auto& [name, value] : extra)
    head += name + ": " + value + "\r\n";
  return head + "\r\n";
}

}  // namespace

std::optional<std::string> LoggedRequest::header(std::string_view name) const {
  // Names match in any case, and the first one wins if a header was sent twice.
  for (const auto& [n, v] : headers)
    if (iequals(n, name))
      return v;
  return std::nullopt;
}

AccountServer::AccountServer(ServerOptions options) : impl_(std::make_unique<Impl>()) {
  // sodium_init returns 1 when the library is already initialised, as with a second server in one
  // process, so only a negative result is a failure.
  if (sodium_init() < 0)
    throw std::runtime_error("sodium_init");
  impl_->options = std::move(options);
  impl_->dir = make_temp_dir("account-server");
  impl_->store = std::make_unique<ServerStore>(impl_->dir / "server.db");
  impl_->pepper.resize(32);
  randombytes_buf(impl_->pepper.data(), impl_->pepper.size());
  // Port 0 lets the system pick a free one, so several servers can run side by side; port() reads
  // the choice back from the acceptor.
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.bind(endpoint);
  // Listening starts before the constructor returns, so a client may connect at once and waits in
  // the queue until the thread accepts it.
  impl_->acceptor.listen();
  // Started last, because the sessions it opens use the store, the pepper and the options set
  // above.
  impl_->accept_thread = std::thread([this] { impl_->accept_loop(); });
}

AccountServer::~AccountServer() {
  // Set before the waking connection is made: accept_loop() looks at it as soon as accept returns,
  // and would otherwise serve that connection and block again.
  impl_->stopping = true;
  boost::system::error_code ec;
  // Wake the blocking accept with a connection of our own, then close everything.
  {
    tcp::socket waker(impl_->io);
    waker.connect(impl_->acceptor.local_endpoint(), ec);
  }
  // After this join no session can be added, so the list of sessions is read below without the
  // lock.
  impl_->accept_thread.join();
  impl_->events.drop_all();
  {
    std::lock_guard lock(impl_->sockets_mutex);
    // A session waiting for its client's next request sits in a blocking read. Shutting the socket
    // down makes that read fail, so serve() returns and the joins below can finish.
    for (auto& socket : impl_->sockets)
      socket->shutdown(tcp::socket::shutdown_both, ec);
  }
  for (auto& session : impl_->sessions)
    session.join();
  // The store goes only after the last session that might use it, and before its directory, so the
  // database is closed when the file is removed.
  impl_->store.reset();
  std::error_code removed;
  std::filesystem::remove_all(impl_->dir, removed);
}

void AccountServer::Impl::accept_loop() {
  for (;;) {
    auto socket = std::make_shared<tcp::socket>(io);
    boost::system::error_code ec;
    acceptor.accept(*socket, ec);
    if (stopping)
      return;
    // A failed accept concerns one connection only, so the loop goes on to the next.
    if (ec)
      continue;
    // Sends small writes at once, so the time between a scripted head and its body is the scripted
    // delay and not one added by buffering.
    socket->set_option(tcp::no_delay(true), ec);
    std::lock_guard lock(sockets_mutex);
    // The list shares ownership of the socket, so the destructor can shut it down even while its
    // session is using it.
    sockets.push_back(socket);
    sessions.emplace_back([this, socket] { serve(socket); });
  }
}

void AccountServer::Impl::serve(std::shared_ptr<tcp::socket> socket) {
  // Lives outside the loop because a read may take in the first bytes of the next request on the
  // connection, and those must not be lost.
  beast::flat_buffer buffer;
  for (;;) {
    boost::system::error_code ec;
    http::request_parser<http::vector_body<std::uint8_t>> parser;
    // 64 shifted left by 20 is 67,108,864 bytes, or 64 MiB; a larger body makes the read fail and
    // ends the session.
    parser.body_limit(64u << 20);
    http::read_header(*socket, buffer, parser, ec);
    if (ec)
      return;
    // The header is read on its own for this: a client that sent Expect holds its body back until
    // it gets the 100, so reading the whole message first would leave both sides waiting.
    if (iequals(std::string(parser.get()[http::field::expect]), "100-continue"))
      write_raw(*socket, "HTTP/1.1 100 Continue\r\n\r\n");
    http::read(*socket, buffer, parser, ec);
    if (ec)
      return;
    auto& req = parser.get();
    LoggedRequest logged;
    logged.method = std::string(req.method_string());
    logged.target = std::string(req.target());
    for (const auto& field : req)
      logged.headers.emplace_back(field.name_string(), field.value());
    logged.body = req.body();

    // Scripts and the events route match on the path without query and prefix. The logged target
    // keeps both.
    std::string path = logged.target.substr(0, logged.target.find('?'));
    if (path.starts_with(options.prefix))
      path = path.substr(options.prefix.size());
    if (auto scripted = take_script(logged.method, path)) {
      {
        // Logged before the delay, so a test can see the request while its client still waits.
        // Scripted requests never reach handle(), so the header checks there do not apply to them.
        std::lock_guard lock(mutex);
        log.push_back(logged);
      }
      std::this_thread::sleep_for(scripted->delay);
      // With cut_body a body of 30 bytes is announced as 130. The client waits for 100 more, and
      // the shutdown below ends the connection in the middle of the answer.
      const std::size_t announced = scripted->body.size() + (scripted->cut_body ? 100 : 0);
      write_raw(*socket, head_text(scripted->status, scripted->reason, scripted->content_type,
                                   announced, scripted->headers));
      std::this_thread::sleep_for(scripted->body_delay);
      write_raw(*socket, scripted->body);
      if (scripted->cut_body) {
        socket->shutdown(tcp::socket::shutdown_both, ec);
        return;
      }
      continue;
    }
    if (path == "/v1/events" && beast::websocket::is_upgrade(req)) {
      serve_events(*socket, req, std::move(logged));
      return;
    }
    const auto started = std::chrono::steady_clock::now();
    const auto cpu_started = serving_thread_cpu_time();
    // handle() takes the mutex itself, so it is called before the block below locks it. The wall
    // time therefore includes waiting for other requests, while the processor time hardly grows
    // during such a wait. Scripted answers and event sessions are in neither sum.
    const Reply reply = handle(logged);
    {
      std::lock_guard lock(mutex);
      answering += std::chrono::steady_clock::now() - started;
      answering_cpu += serving_thread_cpu_time() - cpu_started;
    }
    std::vector<std::pair<std::string, std::string>> none;
    const bool has_type = reply.status != 204 && !reply.content_type.empty();
    write_raw(*socket, head_text(reply.status, "Answer", has_type ? reply.content_type : "",
                                 reply.body.size(), none) +
                           reply.body);
    if (!req.keep_alive())
      return;
  }
}

void AccountServer::Impl::serve_events(tcp::socket& socket, const EventSessions::Request& request,
                                       LoggedRequest logged) {
  std::optional<Caller> caller;
  Reply refusal;
  {
    // The lock covers logging and authentication only. The event session below can last as long as
    // the client stays, and holding the lock for it would block the other requests and the test's
    // own calls.
    std::lock_guard lock(mutex);
    log.push_back(logged);
    if (logged.header("User-Agent"))
      violation("the realtime upgrade carried a User-Agent");
    if (logged.header("Sec-WebSocket-Protocol"))
      violation("the realtime upgrade asked for a subprotocol");
    caller = authenticate(logged, refusal);
  }
  if (!caller) {
    write_raw(socket,
              head_text(refusal.status, "Refused", refusal.content_type, refusal.body.size(), {}) +
                  refusal.body);
    return;
  }
  events.serve(socket, request, caller->account_id, caller->device_id);
}

std::optional<ScriptedAnswer> AccountServer::Impl::take_script(const std::string& method,
                                                               const std::string& path) {
  std::lock_guard lock(mutex);
  // The oldest matching script wins. An empty method matches any, and the path is a prefix:
  // "/v1/auth" also catches "/v1/auth/login".
  for (auto it = scripts.begin(); it != scripts.end(); ++it) {
    auto& [answer, times] = *it;
    if (!answer.method.empty() && answer.method != method)
      continue;
    if (!path.starts_with(answer.path))
      continue;
    // Copied before the entry may be erased, since answer refers into it. A script with times 2
    // counts to 1 at the first match and to 0 at the second, which removes it.
    ScriptedAnswer out = answer;
    if (--times <= 0)
      scripts.erase(it);
    return out;
  }
  return std::nullopt;
}

Reply AccountServer::Impl::handle(const LoggedRequest& request) {
  // Held for the whole request, so requests are handled one after another and a test's changes to
  // the store never fall into the middle of one.
  std::lock_guard lock(mutex);
  log.push_back(request);
  const auto ua = request.header("User-Agent");
  if (!ua || !ua->starts_with("Quivermarsh/"))
    violation("user agent missing: " + request.target);
  if (request.header("Accept"))
    violation("an Accept header was sent: " + request.target);
  if (request.header("Expect"))
    violation("an Expect header was sent: " + request.target);
  std::string path = request.target;
  std::string query;
  if (const auto q = path.find('?'); q != std::string::npos) {
    query = path.substr(q + 1);
    path.resize(q);
  }
  // A client that drops the prefix of its base URL gets a 404 here and does not reach a route by
  // accident.
  if (!path.starts_with(options.prefix))
    return error_reply(404, "not_found", "no such route");
  path = path.substr(options.prefix.size());
  try {
    return route(request, path, query);
  } catch (const std::exception& e) {
    // The client may treat a 500 as an ordinary refusal. Recording it as a violation too lets the
    // test's TearDown fail on it.
    violation(std::string("server failure: ") + e.what());
    return error_reply(500, "internal", e.what());
  }
}

std::uint16_t AccountServer::port() const {
  return impl_->acceptor.local_endpoint().port();
}

std::string AccountServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port()) + impl_->options.prefix;
}

void AccountServer::script(ScriptedAnswer answer, int times) {
  std::lock_guard lock(impl_->mutex);
  impl_->scripts.emplace_back(std::move(answer), times);
}

void AccountServer::set_page_size(std::int64_t size) {
  std::lock_guard lock(impl_->mutex);
  impl_->options.page_size = size;
}

void AccountServer::snapshot(const std::string& label) {
  std::lock_guard lock(impl_->mutex);
  sqlite3* db = impl_->store->db();
  // The selected values go into the table by position, with the label first, so these statements
  // depend on the column order of the snapshot tables.
  Statement a(db, "INSERT OR REPLACE INTO snap_accounts SELECT ?1, id, revision FROM accounts");
  a.bind(1, label).run();
  // A label may be used again. Items deleted since its earlier snapshot would survive an insert
  // alone, so the old rows go first.
  Statement d(db, "DELETE FROM snap_items WHERE label = ?1");
  d.bind(1, label).run();
  Statement i(db,
              "INSERT INTO snap_items SELECT ?1, account_id, id, type_enc, ciphertext, revision, "
              "updated_at, deleted FROM items");
  i.bind(1, label).run();
}

void AccountServer::restore(const std::string& label) {
  std::lock_guard lock(impl_->mutex);
  sqlite3* db = impl_->store->db();
  // The WHERE limits this to accounts in the snapshot; without it one registered later would have
  // its revision set to NULL. An account saved at revision 5 and now at 9 goes back to 5, as if
  // the server had been restored from a backup.
  Statement a(db,
              "UPDATE accounts SET revision = (SELECT revision FROM snap_accounts s WHERE "
              "s.label = ?1 AND s.account_id = accounts.id) WHERE id IN (SELECT account_id FROM "
              "snap_accounts WHERE label = ?1)");
  a.bind(1, label).run();
  // Clears the items of all accounts, so an account outside the snapshot ends up without any, and
  // so does everyone if the label is unknown. Devices, blobs and invitations stay as they are.
  impl_->store->exec("DELETE FROM items");
  Statement i(db,
              "INSERT INTO items SELECT account_id, id, type_enc, ciphertext, revision, "
              "updated_at, deleted FROM snap_items WHERE label = ?1");
  i.bind(1, label).run();
}

void AccountServer::flip_ciphertext_byte(const std::string& account_id, const std::string& id) {
  std::lock_guard lock(impl_->mutex);
  auto item = impl_->store->item(account_id, id).value();
  // One changed bit is enough to make authenticated decryption fail. The item must exist, as
  // value() throws otherwise, and its ciphertext must not be empty.
  item.ciphertext.back() ^= 0x01;
  // The new revision makes the altered item look changed, so clients that already have it fetch it
  // again.
  item.revision = impl_->store->next_revision(account_id);
  impl_->store->put_item(account_id, item);
}

void AccountServer::set_type_enc(const std::string& account_id, const std::string& id,
                                 const std::string& type_enc) {
  std::lock_guard lock(impl_->mutex);
  auto item = impl_->store->item(account_id, id).value();
  item.type_enc = type_enc;
  item.revision = impl_->store->next_revision(account_id);
  impl_->store->put_item(account_id, item);
}

void AccountServer::swap_ciphertexts(const std::string& account_id, const std::string& a,
                                     const std::string& b) {
  std::lock_guard lock(impl_->mutex);
  auto first = impl_->store->item(account_id, a).value();
  auto second = impl_->store->item(account_id, b).value();
  // Each ciphertext stays intact but sits under the other item's id, which only a client that ties
  // a ciphertext to its item can notice.
  std::swap(first.ciphertext, second.ciphertext);
  first.revision = impl_->store->next_revision(account_id);
  second.revision = impl_->store->next_revision(account_id);
  impl_->store->put_item(account_id, first);
  impl_->store->put_item(account_id, second);
}

void AccountServer::events_send_text(const std::string& account_id, const std::string& text) {
  // Like the event calls below, this goes to the event sessions without taking the server's mutex.
  impl_->events.send_text(account_id, text);
}

void AccountServer::events_send_binary(const std::string& account_id, const std::string& bytes) {
  impl_->events.send_binary(account_id, bytes);
}

void AccountServer::events_close(const std::string& account_id, std::optional<std::uint16_t> code) {
  impl_->events.close(account_id, code);
}

void AccountServer::events_drop(const std::string& account_id) {
  impl_->events.drop(account_id);
}

void AccountServer::events_set_ping_interval(std::chrono::milliseconds interval) {
  impl_->events.set_ping_interval(interval);
}

void AccountServer::events_set_silent(bool silent) {
  impl_->events.set_silent(silent);
}

void AccountServer::events_set_handshake_delay(std::chrono::milliseconds delay) {
  impl_->events.set_handshake_delay(delay);
}

std::size_t AccountServer::events_open(const std::string& account_id) const {
  return impl_->events.open_count(account_id);
}

std::vector<LoggedRequest> AccountServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  // Returns a copy, so a test can walk through it while sessions go on adding to the log.
  return impl_->log;
}

std::chrono::nanoseconds AccountServer::answering_time() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->answering;
}

std::chrono::nanoseconds AccountServer::answering_cpu_time() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->answering_cpu;
}

std::vector<std::string> AccountServer::violations() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->violations;
}

std::optional<StoredAccount> AccountServer::account(const std::string& email) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->store->account_by_email(email);
}

std::vector<StoredItem> AccountServer::items(const std::string& account_id) const {
  std::lock_guard lock(impl_->mutex);
  // The bounds are the extremes of the type, so no revision is left out and the page size set for
  // clients plays no part.
  return impl_->store->items_since(account_id, INT64_MIN, INT64_MAX);
}

std::string AccountServer::dump() const {
  std::lock_guard lock(impl_->mutex);
  std::ostringstream out;
  // The names come from this fixed list and are joined into the SQL because a table name cannot be
  // bound as a parameter. A row becomes one line, the table name and then its columns with " | "
  // between them, so tests can search the whole store as text.
  for (const char* table : {"accounts", "devices", "items", "blobs", "reservations", "invites"}) {
    Statement s(impl_->store->db(), (std::string("SELECT * FROM ") + table).c_str());
    while (s.step()) {
      out << table;
      for (int c = 0; c < s.column_count(); ++c)
        out << " | " << s.text(c);
      out << "\n";
    }
  }
  return out.str();
}

namespace {

// Collects the decoded bytes of every string inside a JSON value that is canonical base64.
void decoded_strings(const Json& v, std::vector<std::string>& out) {
  if (v.is_string()) {
    if (auto bytes = b64_decode(v))
      out.emplace_back(bytes->begin(), bytes->end());
    out.push_back(v.get<std::string>());
  } else if (v.is_structured()) {
    for (const auto& child : v)
      decoded_strings(child, out);
  }
}

}  // namespace

std::vector<std::string> AccountServer::find_texts(const std::vector<std::string>& texts) const {
  std::vector<std::string> found;
  auto scan = [&](const std::string& where, std::string_view haystack) {
    // An empty text would be found at position 0 of everything, so it is skipped.
    for (const auto& t : texts)
      if (!t.empty() && haystack.find(t) != std::string_view::npos)
        found.push_back(where + " holds \"" + t + "\"");
  };
  std::lock_guard lock(impl_->mutex);
  for (const auto& r : impl_->log) {
    scan(r.target + " body", r.body_text());
    for (const auto& [name, value] : r.headers)
      scan(r.target + " header " + name, value);
    BadRequest ignored;
    // A body that is not JSON has already been searched in raw form above, so a failed parse is
    // simply passed over.
    if (auto json = parse_strict(r.body_text(), ignored)) {
      std::vector<std::string> parts;
      decoded_strings(*json, parts);
      for (const auto& p : parts)
        scan(r.target + " decoded field", p);
    }
  }
  {
    // Blobs are read through SQL because SQLite spreads a large value over several pages, and a
    // text lying across a page boundary would be missed in the raw file.
    Statement s(impl_->store->db(), "SELECT bytes FROM blobs");
    while (s.step()) {
      const auto bytes = s.blob(0);
      scan("stored blob",
           std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
  }
  // The raw file is searched as well, since it can still hold bytes of deleted rows that no query
  // returns. The lock is held up to here, so no request changes the database during the read.
  std::ifstream file(impl_->dir / "server.db", std::ios::binary);
  const std::string db((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  scan("database file", db);
  return found;
}

}  // namespace qm::test
