#!/usr/bin/env bash
# Runs a program that needs an X display: under a private Xvfb server and a private D-Bus
# session bus, so tests never touch the user's desktop.
set -euo pipefail
# WebKit's web process sandbox needs user namespaces, which containers often lack.
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
export WEBKIT_DISABLE_COMPOSITING_MODE=1
export LIBGL_ALWAYS_SOFTWARE=1
export NO_AT_BRIDGE=1
# GTK's dialogs save their settings (the file chooser's columns, say); through dconf they would
# go to the settings store of whoever started the bus. A test keeps them in memory.
export GSETTINGS_BACKEND=memory

# The server takes the first free display number itself and says which (-displayfd): tests
# started side by side each get their own. (xvfb-run -a looks for a free number before its
# server claims it, and two runs at once could both be handed the same one.) The server loads
# the cookie whatever display its entry names; the client's entry names the display taken.
auth=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$auth"' EXIT
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
: >"$auth/server"
: >"$auth/client"
xauth -q -f "$auth/server" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
mkfifo "$auth/display"
Xvfb -displayfd 3 -auth "$auth/server" -screen 0 1920x1080x24 -nolisten tcp \
  3>"$auth/display" >"$auth/xvfb.log" 2>&1 &
xvfb=$!
# The number is written once the server accepts connections; nothing comes if it ended.
if ! read -r number <"$auth/display"; then
  echo "Xvfb did not start: $(cat "$auth/xvfb.log")" >&2
  exit 1
fi
export XAUTHORITY=$auth/client DISPLAY=:$number
xauth -q add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"
status=0
dbus-run-session -- "$@" || status=$?
exit "$status"
