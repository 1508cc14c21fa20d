#include "page_shim.h"

namespace qm::ui_host {
namespace {

// The window label comes from the route, as the program gives each window its own route
// ("#/main", "#/panel"). Answers come back as the program's bridge hands them to the page:
// a JSON value, a Uint8Array for raw bytes, or a rejection with the error value. A call waits
// until the page's event stream is open: in the program the bridge carries calls and events
// alike, so no event sent after a call's answer can be missed, and the page here must not miss
// one either. window.__qmEventsOpen tells a test the same.
constexpr std::string_view kShim = R"js(<script>(() => {
  const route = /^#\/([a-z_]+)/.exec(location.hash);
  const label = route ? route[1] : "main";
  const listeners = new Map();
  const stream = new EventSource("/__qm/events?window=" + encodeURIComponent(label));
  const streamOpen = new Promise((resolve) => {
    stream.onopen = () => { window.__qmEventsOpen = true; resolve(); };
  });
  async function invoke(cmd, args, options) {
    await streamOpen;
    const raw = args instanceof Uint8Array;
    const headers = {
      "x-qm-window": label,
      "content-type": raw ? "application/octet-stream" : "application/json",
    };
    if (options && options.headers)
      headers["x-qm-headers"] = encodeURIComponent(JSON.stringify(options.headers));
    const body = raw ? args : JSON.stringify(args === undefined || args === null ? {} : args);
    const answer = await fetch("/__qm/invoke/" + encodeURIComponent(cmd), { method: "POST", headers, body });
    const kind = answer.headers.get("x-qm-answer");
    if (kind === "bytes") return new Uint8Array(await answer.arrayBuffer());
    const value = JSON.parse(await answer.text());
    if (kind === "ok") return value;
    throw value;
  }
  function listen(name, callback) {
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(callback);
    return () => listeners.get(name).delete(callback);
  }
  stream.onmessage = (m) => {
    const e = JSON.parse(m.data);
    for (const cb of [...(listeners.get(e.event) || [])]) cb(e);
  };
  window.__QM__ = Object.freeze({ invoke, listen });
})();</script>)js";

}  // namespace

std::string with_page_shim(std::string_view index_html) {
  std::string page(index_html);
  const auto head = page.find("<head>");
  const std::size_t at = head == std::string::npos ? 0 : head + 6;
  page.insert(at, kShim);
  return page;
}

}  // namespace qm::ui_host
