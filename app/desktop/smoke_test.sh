#!/usr/bin/env bash
# Starts the real program in a private X session with a fresh home, twice:
# - without a vault: the main window appears with its title and size, its web view shows the
#   onboarding view (read from the accessibility tree over AT-SPI: the heading, then the login
#   view after its button is pressed), a second start hands over
#   to the first and adds no window, the SSH agent answers on its socket, and the program ends
#   when asked;
# - over an existing vault: start-up shows no window, the agent answers on the socket path the
#   first run left behind, and a second start brings up the main window of the running instance.
set -euo pipefail
program=$1
make_vault=$2
. "$(dirname "$0")/smoke_session.sh"
# The accessibility bridge stays on: the web view's tree is how this test reads the page.
unset NO_AT_BRIDGE

visible_main_windows() {
  "$x11_search" --onlyvisible --name '^Quivermarsh$' 2>/dev/null | wc -l
}

# Without a vault.
"$program" >"$home/out.log" 2>&1 &
pid=$!
window=$(timeout 60 "$x11_search" --sync --onlyvisible --name '^Quivermarsh$' | head -n 1)
[ -n "$window" ] || { echo "no main window"; cat "$home/out.log"; exit 1; }
size=$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
[ "$size" = "1180x760" ] || { echo "main window is $size"; exit 1; }
"$find_element" quivermarsh heading "创建保险库" ||
  { echo "the main window does not show the onboarding view"; cat "$home/out.log"; exit 1; }
"$find_element" quivermarsh heading "登录已有账号" --press "登录已有账号" ||
  { echo "the onboarding view does not switch to the login view"; exit 1; }
timeout 30 "$program" >/dev/null 2>&1 || { echo "second start did not hand over"; exit 1; }
[ "$(visible_main_windows)" -eq 1 ] || { echo "not one visible window after the second start"; exit 1; }
kill -0 "$pid" || { echo "first instance ended"; exit 1; }
grep -q '"autostart_initialized": true' "$XDG_DATA_HOME/quivermarsh/settings.json" ||
  { echo "the first run did not record launch at login"; exit 1; }
[ -f "$XDG_CONFIG_HOME/autostart/quivermarsh.desktop" ] || { echo "no autostart entry"; exit 1; }
# The SSH agent is served in the default mode; without a vault it offers no key.
sock=$XDG_RUNTIME_DIR/quivermarsh/agent.sock
for _ in $(seq 1 600); do [ -S "$sock" ] && break; sleep 0.1; done
listed=$(SSH_AUTH_SOCK=$sock ssh-add -l 2>&1 || true)
[ "$listed" = "The agent has no identities." ] || { echo "agent answered: $listed"; exit 1; }
stop_program

# Over an existing vault.
rm -f "$log"
make_test_vault
start_program
sleep 1  # time for a window that start-up might have shown to be mapped
[ "$(visible_main_windows)" -eq 0 ] || { echo "a window was shown over an existing vault"; exit 1; }
# The socket file the ended run left is replaced; the locked vault offers no key.
for _ in $(seq 1 600); do
  listed=$(SSH_AUTH_SOCK=$sock ssh-add -l 2>&1 || true)
  [ "$listed" = "The agent has no identities." ] && break
  sleep 0.1
done
[ "$listed" = "The agent has no identities." ] || { echo "agent answered: $listed"; exit 1; }
timeout 30 "$program" >/dev/null 2>&1 || { echo "second start did not hand over"; exit 1; }
timeout 30 "$x11_search" --sync --onlyvisible --name '^Quivermarsh$' >/dev/null ||
  { echo "the second start did not show the main window"; exit 1; }
stop_program
echo "desktop smoke test passed"
