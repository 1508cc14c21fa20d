// tests/account_server/account_server.h — an account server for tests: the HTTP API under
// "/v1/" on 127.0.0.1 with an ephemeral port, state in SQLite, strict checks of everything the
// client sends, and controls to script faults, roll back and tamper.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server_store.h"

namespace qm::test {

struct ServerOptions {
  std::string prefix{};          // mounted below this path ("/sync" serves "/sync/v1/...")
  std::int64_t page_size = 500;  // largest pull page, whatever limit the client asks
  bool require_invite = false;
  bool unit_as_null = false;  // answer "no record" with 200 and null instead of 204
  bool old_server = false;    // 404 on account deletion and every blob endpoint
  // The parameters handed out for an e-mail the server does not know.
  std::string unknown_kdf_params = R"({"alg":"argon2id","m_kib":262144,"t":3,"p":4})";
};

// An answer the server gives instead of handling the request.
struct ScriptedAnswer {
  std::string method;  // empty: any method
  std::string path;    // a path prefix below the mount prefix; empty: any path
  int status = 200;
  std::string reason = "OK";
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers{};
  std::chrono::milliseconds delay{0};       // before the head is sent
  std::chrono::milliseconds body_delay{0};  // between the head and the body
  bool cut_body = false;  // announce more bytes than are sent, then close the connection
};

struct LoggedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;

  // The value of the first header of that name (case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
  std::string body_text() const { return {body.begin(), body.end()}; }
};

class AccountServer {
 public:
  explicit AccountServer(ServerOptions options = {});
  ~AccountServer();
  AccountServer(const AccountServer&) = delete;
  AccountServer& operator=(const AccountServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>" followed by the mount prefix.
  std::string base_url() const;

  // The next `times` requests that match are answered with `answer`.
  void script(ScriptedAnswer answer, int times = 1);
  void set_page_size(std::int64_t size);

  // Keeps a copy of every account's items and revision counter under the label.
  void snapshot(const std::string& label);
  // Puts the items and counters of the snapshot back: the server rolls back.
  void restore(const std::string& label);

  // Tampering with stored items; each gives the item a new revision so devices pull it again.
  void flip_ciphertext_byte(const std::string& account_id, const std::string& item_id);
  void set_type_enc(const std::string& account_id, const std::string& item_id,
                    const std::string& type_enc);
  void swap_ciphertexts(const std::string& account_id, const std::string& a, const std::string& b);

  // The realtime channel (/v1/events): revision notices follow every push that stored an item,
  // a revoked device's connections close after the others were told. These make it misbehave.
  void events_send_text(const std::string& account_id, const std::string& text);
  void events_send_binary(const std::string& account_id, const std::string& bytes);
  // A close frame with the code, or without any.
  void events_close(const std::string& account_id, std::optional<std::uint16_t> code);
  // The connections cut without a close frame.
  void events_drop(const std::string& account_id);
  void events_set_ping_interval(std::chrono::milliseconds interval);
  // No pings or other frames go out on their own.
  void events_set_silent(bool silent);
  void events_set_handshake_delay(std::chrono::milliseconds delay);
  std::size_t events_open(const std::string& account_id) const;

  std::vector<LoggedRequest> requests() const;
  // The time spent answering requests (routes and store, not the HTTP transport), summed over
  // every connection: the server's share of a benchmark's time.
  std::chrono::nanoseconds answering_time() const;
  // The processor time of the same work, which a loaded machine does not stretch.
  std::chrono::nanoseconds answering_cpu_time() const;
  // Protocol breaches the server found in requests; a correct client leaves this empty.
  std::vector<std::string> violations() const;
  std::optional<StoredAccount> account(const std::string& email) const;
  std::vector<StoredItem> items(const std::string& account_id) const;
  // Every stored row of every table as text, one row per line.
  std::string dump() const;
  // Every place where one of the texts occurs in what the server received or stored: request
  // bodies and headers, base64 values inside JSON bodies (decoded), blobs and the database file.
  std::vector<std::string> find_texts(const std::vector<std::string>& texts) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::test
