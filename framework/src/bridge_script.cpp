/*
 * Builds the JavaScript that links a page with the program. The page script posts each call and
 * each claim of a kept notice with the bridge key, and decodes a call's answer by its first
 * character. Events travel the other way as small scripts that call the page's deliver function. A
 * notice carries a number, which deliver compares with the last one heard under that name, so a
 * notice both pushed and claimed is heard once.
 */
#include "bridge_script.h"

namespace qm::framework {
namespace {

// Answers come back as a text whose first character says what the rest is: a JSON result
// ("o"), a JSON error value ("e") or raw bytes in base64 ("b"). Byte bodies go out as base64.
constexpr std::string_view kScript = R"JS((() => {
  const key = "@KEY@";
  const handler = window.webkit.messageHandlers.qm;
  const listeners = new Map();
  function toBase64(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }
  function fromBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }
  async function invoke(cmd, args, options) {
    const message = { key, cmd, headers: (options && options.headers) || {} };
    if (args instanceof Uint8Array) message.body64 = toBase64(args);
    else message.args = JSON.stringify(args === undefined || args === null ? {} : args);
    const answer = await handler.postMessage(message);
    if (typeof answer === "string" && answer[0] === "b") return fromBase64(answer.slice(1));
    if (typeof answer === "string" && answer[0] === "o") return JSON.parse(answer.slice(1));
    if (typeof answer === "string" && answer[0] === "e") throw JSON.parse(answer.slice(1));
    throw "bridge: malformed answer";
  }
  // The number of the last notice aimed at this window that a listener heard, by name: a notice
  // claimed from the back end that the page heard already is not heard twice.
  const heard = new Map();
  function listen(name, callback) {
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(callback);
    handler.postMessage({ key, claim: name }).then((answer) => {
      if (typeof answer !== "string" || answer === "") return;
      const kept = JSON.parse(answer);
      deliver(name, kept.payload, kept.seq, kept.age);
    }, (e) => console.error(e));
    return () => listeners.get(name).delete(callback);
  }
  // Returns how many listeners heard the event; a notice (one with its number) that this page
  // heard already reaches none.
  function deliver(name, payload, seq, age) {
    if (seq !== undefined && (heard.get(name) || 0) >= seq) return 0;
    const callbacks = [...(listeners.get(name) || [])];
    if (seq !== undefined && callbacks.length > 0) heard.set(name, seq);
    for (const callback of callbacks) {
      try { callback({ event: name, payload, age: age || 0 }); } catch (e) { console.error(e); }
    }
    return callbacks.length;
  }
  Object.defineProperty(window, "__QM__", {
    value: Object.freeze({ invoke, listen }), writable: false, configurable: false });
  Object.defineProperty(window, "__qmDeliver", {
    value: deliver, writable: false, configurable: false });
})();)JS";

// JSON text is a valid script expression; the name is one of our own event names, but is
// quoted as JSON all the same.
std::string json_quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Quotes and backslashes are escaped, so a"b becomes "a\"b".
    if (c == '"' || c == '\\')
      out.push_back('\\');
    // Control characters are dropped, not escaped. Without the cast, UTF-8 bytes above 0x7F would
    // be negative where char is signed and be lost too.
    if (static_cast<unsigned char>(c) < 0x20)
      continue;
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace

std::string bridge_script(std::string_view bridge_key) {
  std::string script(kScript);
  const auto at = script.find("@KEY@");
  // The 5 is the length of the placeholder. The key lands unescaped inside a JavaScript string
  // literal, so it must hold no quote, backslash or line break.
  script.replace(at, 5, bridge_key);
  return script;
}

std::string event_script(std::string_view name, std::string_view payload_json) {
  // With no number passed, deliver skips its check for repeats. The payload is pasted as it is and
  // must be complete JSON; an empty one would be a syntax error.
  return "window.__qmDeliver && window.__qmDeliver(" + json_quote(name) + "," +
         std::string(payload_json) + ");";
}

std::string notice_script(std::string_view name, std::string_view payload_json, std::uint64_t seq) {
  // Numbers must start at 1: deliver takes 0 as the last one heard for a new name, so notice 0
  // would reach no listener.
  return "window.__qmDeliver ? window.__qmDeliver(" + json_quote(name) + "," +
         std::string(payload_json) + "," + std::to_string(seq) + ") : 0;";
}

std::string claimed_notice(std::uint64_t seq, std::int64_t age_ms, std::string_view payload_json) {
  // Notice 3, sent 120 ms ago with payload {}, gives {"age":120,"payload":{},"seq":3}. The page's
  // listen parses this and passes the number on to deliver, which drops it when 3 or a later
  // notice was heard.
  return "{\"age\":" + std::to_string(age_ms) + ",\"payload\":" + std::string(payload_json) +
         ",\"seq\":" + std::to_string(seq) + "}";
}

}  // namespace qm::framework
