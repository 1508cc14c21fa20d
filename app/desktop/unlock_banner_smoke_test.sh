#!/usr/bin/env bash
# Starts the real program over a locked vault in a private X session, where it waits in the
# background with no window shown, then lets ssh-keygen ask the program's agent for a signature
# from a session of its own: the request brings up the main window, whose unlock view (its
# WebKitGTK view read over AT-SPI) shows the SSH banner; closing the window refuses the request.
# The engine's tree does not give the banner's text, so the client's name in it is checked where
# the page's notices are delivered (qm_framework_tests, BridgeTest).
set -euo pipefail
program=$1
make_vault=$2
. "$(dirname "$0")/smoke_session.sh"
# The accessibility bridge stays on: the web view's tree is how this test reads the page.
unset NO_AT_BRIDGE

make_test_vault
# Only the public half stays: ssh-keygen can sign with nothing but the agent.
ssh-keygen -q -t ed25519 -N "" -C signer -f "$home/signer"
rm "$home/signer"
echo "a message to sign" >"$home/msg"
start_program
sock=$XDG_RUNTIME_DIR/quivermarsh/agent.sock
# Any request to the locked agent would raise the prompt: the test only waits for the socket.
for _ in $(seq 1 600); do
  [ -S "$sock" ] && break
  sleep 0.1
done
[ -S "$sock" ] || fail "no agent socket"
[ -z "$("$x11_search" --onlyvisible --name '^Quivermarsh$' 2>/dev/null)" ] ||
  fail "a window was shown over an existing vault"

# ssh-keygen signs in a session of its own, so that no process of the program is its ancestor;
# its status and messages land in files the test reads once it has ended.
(
  status=0
  SSH_AUTH_SOCK=$sock setsid -w ssh-keygen -Y sign -f "$home/signer.pub" -n file "$home/msg" \
    >"$home/signer.out" 2>&1 || status=$?
  echo "$status" >"$home/signer.status"
) &
signer=$!

main=$(timeout 60 "$x11_search" --sync --onlyvisible --name '^Quivermarsh$' | head -n 1)
[ -n "$main" ] || fail "the request did not show the main window"
"$find_element" quivermarsh heading "解锁保险库" || fail "the main window does not show the unlock view"
# The banner is the unlock view's one alert while nothing failed. This engine's accessibility
# tree gives an alert's role but not the text inside it; the client's name in it is checked
# where the page's notices are delivered (qm_framework_tests, BridgeTest).
"$find_element" quivermarsh notification "" ||
  fail "the unlock view does not show the SSH banner"

"$support/x11_close_window.py" "$main" || fail "cannot close the main window"
timeout 90 tail --pid="$signer" -f /dev/null || fail "the signer did not end"
[ "$(cat "$home/signer.status")" -ne 0 ] || fail "the closed window did not refuse the request"
stop_program
echo "unlock banner smoke test passed"
