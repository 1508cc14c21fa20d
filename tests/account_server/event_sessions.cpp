/*
 * Runs each websocket connection on a private io_context, driven by the thread that called serve,
 * so session state needs no lock of its own. Calls from other threads find the account's sessions
 * in the shared list under the mutex and post work to them. A posted frame enters the session's
 * queue, and one write at a time drains it once the upgrade is accepted. A read error, a write
 * error or a drop leads to end(), which closes the socket; the pending handlers then finish, run()
 * returns and serve takes the session off the list.
 */
#include "event_sessions.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <thread>
#include <variant>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace qm::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// The frames a session queues; named (not anonymous) because the session class, declared in the
// header, holds them.
namespace event_frames {

struct TextFrame {
  std::string text;
};
struct BinaryFrame {
  std::string bytes;
};
struct PingFrame {};
// An empty code gives a close frame that carries no status at all.
struct CloseFrame {
  std::optional<std::uint16_t> code;
};
using Frame = std::variant<TextFrame, BinaryFrame, PingFrame, CloseFrame>;

}  // namespace event_frames

using namespace event_frames;

// One upgraded connection. Everything on it runs on its own io_context, driven by the thread
// that serves it; other threads only post to it.
class EventSession : public std::enable_shared_from_this<EventSession> {
 public:
  EventSession(std::string account_id, std::string device_id, std::chrono::milliseconds ping,
               bool silent)
      : account_id(std::move(account_id)),
        device_id(std::move(device_id)),
        ws_(io_),
        ping_timer_(io_),
        ping_interval_(ping),
        silent_(silent) {}

  const std::string account_id;
  const std::string device_id;
  // Set once the upgrade is complete; frames posted before wait for it.
  std::atomic<bool> accepted{false};

  // Moves the descriptor out of the caller's socket and blocks until the io_context has no work
  // left, which is after a failed upgrade or once end() has made the pending operations finish.
  // The session must already be owned by a shared_ptr, because the handlers keep it alive through
  // shared_from_this().
  void run(tcp::socket& socket, const EventSessions::Request& request) {
    error_code ec;
    ws_.next_layer().socket().assign(tcp::v4(), socket.release(ec), ec);
    if (ec)
      return;
    // The upgrade request has already been read from the socket, so it is handed over here instead
    // of being awaited on the wire.
    ws_.async_accept(request, [self = shared_from_this()](const error_code& e) {
      if (e)
        return;
      // Must come before write_next(), which returns at once while accepted is false; that call
      // then sends the frames that were queued during the handshake.
      self->accepted = true;
      self->read_next();
      self->schedule_ping();
      self->write_next();
    });
    io_.run();
  }

  // Callable from any thread: the queue is touched only inside the posted handler, on the
  // session's own thread. Frames posted one after another by one thread keep their order.
  void post(Frame frame) {
    asio::post(io_, [self = shared_from_this(), frame = std::move(frame)]() mutable {
      self->queue_.push_back(std::move(frame));
      self->write_next();
    });
  }

  void drop() {
    asio::post(io_, [self = shared_from_this()] { self->end(); });
  }

  void set_silent(bool silent) {
    asio::post(io_, [self = shared_from_this(), silent] { self->silent_ = silent; });
  }

 private:
  // The client sends only control frames, which Beast handles inside the read; the read ends
  // when the connection does.
  void read_next() {
    ws_.async_read(buffer_, [self = shared_from_this()](const error_code& e, std::size_t) {
      if (e) {
        self->end();
        return;
      }
      // Discards any data message the client sent, so the buffer does not grow over the
      // connection's life.
      self->buffer_.consume(self->buffer_.size());
      self->read_next();
    });
  }

  // The interval is the one given at construction. The timer is rearmed even while the session is
  // silent, so pings resume at the next tick once silence is lifted.
  void schedule_ping() {
    ping_timer_.expires_after(ping_interval_);
    ping_timer_.async_wait([self = shared_from_this()](const error_code& e) {
      // A cancelled wait arrives with an error; ended_ covers a timer that had already expired
      // when end() cancelled it.
      if (e || self->ended_)
        return;
      if (!self->silent_)
        self->post(PingFrame{});
      self->schedule_ping();
    });
  }

  // Starts the next queued frame unless one is in flight. The completion handler clears writing_
  // and calls back here, so the queue drains one frame at a time and in order.
  void write_next() {
    if (!accepted || writing_ || queue_.empty() || ended_)
      return;
    writing_ = true;
    Frame frame = std::move(queue_.front());
    queue_.pop_front();
    // The byte count has a default because ping and close completions report only an error code.
    auto done = [self = shared_from_this()](const error_code& e, std::size_t = 0) {
      self->writing_ = false;
      if (e) {
        self->end();
        return;
      }
      self->write_next();
    };
    if (auto* text = std::get_if<TextFrame>(&frame)) {
      ws_.text(true);
      // The bytes move into text_ because the buffer only refers to them: the local frame is gone
      // long before the asynchronous write completes.
      ws_.async_write(asio::buffer(text_ = std::move(text->text)), done);
    } else if (auto* binary = std::get_if<BinaryFrame>(&frame)) {
      ws_.binary(true);
      ws_.async_write(asio::buffer(text_ = std::move(binary->bytes)), done);
    } else if (std::holds_alternative<PingFrame>(frame)) {
      ws_.async_ping({}, [done](const error_code& e) { done(e); });
    } else {
      const auto code = std::get<CloseFrame>(frame).code;
      // close_code::none makes Beast send a close frame with an empty payload.
      const websocket::close_reason reason =
          code ? websocket::close_reason(*code)
               : websocket::close_reason(websocket::close_code::none);
      ws_.async_close(reason, [done](const error_code& e) { done(e); });
    }
  }

  // Reached from failed reads, failed writes and drop(), possibly more than once; ended_ lets only
  // the first call act. Closing the socket makes outstanding operations complete with errors,
  // which lets run() return.
  void end() {
    if (ended_)
      return;
    ended_ = true;
    ping_timer_.cancel();
    error_code ignored;
    ws_.next_layer().socket().shutdown(tcp::socket::shutdown_both, ignored);
    ws_.next_layer().socket().close(ignored);
  }

  // Declared before the stream and the timer, which refer to it, so that it is built first and
  // destroyed last.
  asio::io_context io_;
  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer ping_timer_;
  std::chrono::milliseconds ping_interval_;
  bool silent_;
  beast::flat_buffer buffer_;
  std::deque<Frame> queue_;
  std::string text_;  // the frame being written
  bool writing_ = false;
  bool ended_ = false;
};

// Only posts the cuts and does not wait for them. Threads inside serve still use the mutex and the
// list after run() returns, so they must have finished before this object is destroyed.
EventSessions::~EventSessions() {
  drop_all();
}

void EventSessions::serve(tcp::socket& socket, const Request& request,
                          const std::string& account_id, const std::string& device_id) {
  std::shared_ptr<EventSession> session;
  std::chrono::milliseconds delay{0};
  {
    std::lock_guard lock(mutex_);
    session = std::make_shared<EventSession>(account_id, device_id, ping_interval_, silent_);
    delay = handshake_delay_;
  }
  // Sleeps without the lock, so a long handshake delay does not block the other controls.
  std::this_thread::sleep_for(delay);
  {
    std::lock_guard lock(mutex_);
    // Checked under the same lock that adds the session: either drop_all finds it in the list, or
    // this thread sees stopped_ and leaves the caller's socket untouched.
    if (stopped_)
      return;
    open_.push_back(session);
  }
  session->run(socket, request);
  std::lock_guard lock(mutex_);
  open_.erase(std::remove(open_.begin(), open_.end(), session), open_.end());
}

// Runs the callback with the mutex held, so it may only post to the session and must not call back
// into EventSessions. Sessions still in their handshake are included.
template <class Each>
void EventSessions::for_account(const std::string& account_id, Each each) {
  std::lock_guard lock(mutex_);
  for (const auto& session : open_)
    if (session->account_id == account_id)
      each(*session);
}

void EventSessions::send_text(const std::string& account_id, const std::string& text) {
  for_account(account_id, [&](EventSession& s) { s.post(TextFrame{text}); });
}

void EventSessions::send_binary(const std::string& account_id, const std::string& bytes) {
  for_account(account_id, [&](EventSession& s) { s.post(BinaryFrame{bytes}); });
}

void EventSessions::device_revoked(const std::string& account_id, const std::string& device_id) {
  for_account(account_id, [&](EventSession& s) {
    // Both frames pass through the same queue, so the revoked device reads the notice before the
    // close with code 1008.
    s.post(TextFrame{R"({"type":"device_revoked"})"});
    if (s.device_id == device_id)
      s.post(CloseFrame{static_cast<std::uint16_t>(websocket::close_code::policy_error)});
  });
}

void EventSessions::close(const std::string& account_id, std::optional<std::uint16_t> code) {
  for_account(account_id, [&](EventSession& s) { s.post(CloseFrame{code}); });
}

// Skips the frame queue: whatever is still waiting there is never sent.
void EventSessions::drop(const std::string& account_id) {
  for_account(account_id, [](EventSession& s) { s.drop(); });
}

// Applies to sessions created from now on; running ones keep the interval they were built with.
void EventSessions::set_ping_interval(std::chrono::milliseconds interval) {
  std::lock_guard lock(mutex_);
  ping_interval_ = interval;
}

void EventSessions::set_silent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
  for (const auto& session : open_)
    session->set_silent(silent);
}

void EventSessions::set_handshake_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  handshake_delay_ = delay;
}

// Sessions join the list before their upgrade completes, so accepted is tested too. It is atomic
// because the session's own thread sets it.
std::size_t EventSessions::open_count(const std::string& account_id) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(open_.begin(), open_.end(), [&](const auto& s) {
    return s->account_id == account_id && s->accepted;
  }));
}

void EventSessions::drop_all() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  for (const auto& session : open_)
    session->drop();
}

}  // namespace qm::test
