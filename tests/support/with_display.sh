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
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- "$@"
