#!/usr/bin/env bash
# Starts the real program over a locked vault in a private X session: the panel's global shortcut
# pressed with xdotool shows the quick panel, whose unlock form (typed into over AT-SPI) opens the
# vault; Escape hides the panel, and the next press of the shortcut shows it again with its
# search field focused and the text typed before selected, so that typing replaces it.
set -euo pipefail
program=$1
make_vault=$2
. "$(dirname "$0")/smoke_session.sh"
# The accessibility bridge stays on: the web view's tree is how this test reads the page.
unset NO_AT_BRIDGE

make_test_vault
unlock_keyring
start_program

# This X server has no window manager, so the keyboard focus follows the pointer once a grab
# ends: a panel mapped under the pointer would lose the focus it was given and hide. The pointer
# rests in a corner, away from where the panel appears without a tray click.
xdotool mousemove 5 5
xdotool key ctrl+shift+space
wait_panels 1
xdotool windowfocus --sync "$(visible_panels)"
"$support/atspi_type.py" quivermarsh "主密码" "smoke-test-password" || fail "no password field in the panel"
"$support/atspi_type.py" quivermarsh "Secret Key" "$secret_key" || fail "no Secret Key field in the panel"
"$find_element" quivermarsh entry "搜索" --press "解锁" || fail "the unlock did not open the quick panel"
"$support/atspi_type.py" quivermarsh "搜索" "deploy" || fail "no search field to type into"

xdotool key Escape
wait_panels 0
xdotool key ctrl+shift+space
wait_panels 1
"$find_element" quivermarsh entry "搜索" --focused --selected "deploy" ||
  fail "the shown panel does not have its search field focused with its text selected"
stop_program
echo "panel smoke test passed"
