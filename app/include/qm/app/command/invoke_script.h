// app/command/invoke_script.h — the line protocol of the scripted front end: one call per input
// line, {"cmd": name, "args": payload}; per call one answer line, {"ok": result} or
// {"err": error value}, then one line {"event": name, "target": label or null, "payload": value}
// for every event sent while the call ran, in order.
#pragma once

#include <iosfwd>

#include "qm/app/command/dispatcher.h"
#include "qm/app/events/event_sink.h"

namespace qm::app {

// Runs every line of the input through the dispatcher until the input ends. A line that is not
// such a call object answers {"err": text} and the next line is read. Blank lines are skipped.
void run_invoke_script(Dispatcher& dispatcher, RecordingEventSink& events, std::istream& in,
                       std::ostream& out);

}  // namespace qm::app
