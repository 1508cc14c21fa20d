#!/usr/bin/env bash
# Starts the real program under a window manager (openbox) in a private X session, with the main
# window shown: the panel's shortcut opens the panel above the main window, which stays visible
# where it was; Escape hides the panel and the focus goes back to the main window. Unlocked
# through the main window (read and pressed over AT-SPI), a file's preview window comes to the
# front above it with the focus.
set -euo pipefail
program=$1
make_vault=$2
invoke=$3
. "$(dirname "$0")/smoke_session.sh"
# The accessibility bridge stays on: the web view's tree is how this test reads the page.
unset NO_AT_BRIDGE

start_window_manager
make_test_vault
# A text file in the vault, imported by the command layer before the program starts.
echo "release checklist" >"$home/notes.txt"
printf '%s\n' \
  "{\"cmd\":\"unlock_with_password\",\"args\":{\"password\":\"smoke-test-password\",\"secretKey\":\"$secret_key\"}}" \
  "{\"cmd\":\"file_import\",\"args\":{\"paths\":[\"$home/notes.txt\"],\"options\":{\"category\":null,\"sensitive\":false,\"strip_metadata\":true,\"compress\":false,\"tags\":[]}}}" |
  "$invoke" >"$home/invoke.out" 2>"$home/invoke.log"
grep -q '"notes.txt"' "$home/invoke.out" || fail "no file imported: $(cat "$home/invoke.out")"
unlock_keyring
start_program

# The main window, which a second start brings up; the pointer rests away from the windows.
xdotool mousemove 5 5
timeout 30 "$program" >/dev/null 2>&1 || fail "second start did not hand over"
main=
for _ in $(seq 1 600); do
  for w in $("$x11_search" --onlyvisible --name '^Quivermarsh$' 2>/dev/null); do
    [ -z "$(visible_panels | grep -x "$w")" ] && main=$w
  done
  [ -n "$main" ] && break
  sleep 0.1
done
[ -n "$main" ] || fail "no main window"
# Whether the main window is among the visible ones. The list is read whole before it is
# looked at: a reader that stops at the first match could end the search's output early, and
# the search would then fail with the closed pipe.
main_visible() {
  local visible
  visible=$("$x11_search" --onlyvisible --name '^Quivermarsh$' 2>/dev/null) || return 1
  grep -qx "$main" <<<"$visible"
}
wait_active "$main" "the main window brought up"
corner=$(window_corner "$main")

xdotool key ctrl+shift+space
wait_panels 1
panel=$(visible_panels)
wait_active "$panel" "the panel shown"
stacked_above "$panel" "$main" || fail "the panel is not above the main window"
main_visible || fail "the main window went away with the panel"
[ "$(window_corner "$main")" = "$corner" ] || fail "the main window moved: $(window_corner "$main")"

# The panel's page takes keys once it has drawn its first view, which a loaded machine can leave
# until after the window is mapped and active: Escape is pressed again until the panel is gone.
for _ in $(seq 1 60); do
  xdotool key Escape
  for _ in $(seq 1 10); do
    [ -z "$(visible_panels)" ] && break 2
    sleep 0.1
  done
done
wait_panels 0
wait_active "$main" "the panel hidden"
main_visible || fail "no main window"

"$support/atspi_type.py" quivermarsh "主密码" "smoke-test-password" || fail "no password field"
"$support/atspi_type.py" quivermarsh "Secret Key" "$secret_key" || fail "no Secret Key field"
"$find_element" quivermarsh heading "概览" --press "解锁" || fail "the unlock did not open the shell"
"$find_element" quivermarsh heading "文件保险箱" --contains --press "文件保险箱" ||
  fail "no files page"
"$find_element" quivermarsh "push button" "预览" --contains --press "notes.txt" ||
  fail "the file's detail did not open"
"$find_element" quivermarsh "push button" "预览" --press "预览" || fail "no preview button"
preview=$(timeout 60 "$x11_search" --sync --onlyvisible --name '^预览 · Quivermarsh$' | head -n 1)
[ -n "$preview" ] || fail "no preview window"
wait_active "$preview" "the preview window"
stacked_above "$preview" "$main" || fail "the preview window is below the main window"
stop_program
echo "window manager smoke test passed"
