#!/usr/bin/env bash
# Starts the real program in a private X session over a vault holding an SSH key that asks
# before every signature, unlocks it through the main window, then lets ssh-keygen sign through
# the program's agent from a session of its own, answered in the real confirmation window (its
# WebKitGTK view read and pressed over AT-SPI), under a window manager (openbox) that brings the
# window to the front with the focus for every request:
# - "拒绝" fails the signer with "agent refused operation";
# - "允许" gives a signature that ssh-keygen verifies;
# - closing the window refuses the request that waits;
# - "允许" with the remember box ticked signs, and the same program then signs again without
#   the window.
set -euo pipefail
program=$1
make_vault=$2
invoke=$3
. "$(dirname "$0")/smoke_session.sh"
# The accessibility bridge stays on: the web view's tree is how this test reads the page.
unset NO_AT_BRIDGE

# A vault with one key made by the command layer; new keys ask before each signature.
make_test_vault
made=$(printf '%s\n' \
  "{\"cmd\":\"unlock_with_password\",\"args\":{\"password\":\"smoke-test-password\",\"secretKey\":\"$secret_key\"}}" \
  '{"cmd":"ssh_generate","args":{"name":"signer"}}' |
  "$invoke" 2>"$home/invoke.log")
id=$(python3 -c '
import json, sys
answers = [json.loads(l) for l in sys.stdin if l.startswith("{\"ok\"") or l.startswith("{\"err\"")]
print(answers[1]["ok"]["id"] if len(answers) == 2 and "ok" in answers[1] else "")' <<<"$made")
[ -n "$id" ] || { echo "no key made: $made"; cat "$home/invoke.log"; exit 1; }
public=$(printf '%s\n' \
  "{\"cmd\":\"unlock_with_password\",\"args\":{\"password\":\"smoke-test-password\",\"secretKey\":\"$secret_key\"}}" \
  "{\"cmd\":\"get_item\",\"args\":{\"id\":\"$id\"}}" | "$invoke" 2>>"$home/invoke.log" |
  python3 -c '
import json, sys
for line in sys.stdin:
    answer = json.loads(line)
    key = answer.get("ok") and isinstance(answer["ok"], dict) and answer["ok"].get("data", {}).get("public_key")
    if key:
        print(key)')
[ -n "$public" ] || fail "no public key read back"
echo "$public" >"$home/signer.pub"
echo "a message to sign" >"$home/msg"

start_window_manager
unlock_keyring
start_program
sock=$XDG_RUNTIME_DIR/quivermarsh/agent.sock
export SSH_AUTH_SOCK=$sock

# Unlocking in the main window, which a second start brings up.
timeout 30 "$program" >/dev/null 2>&1 || fail "second start did not hand over"
main=$(timeout 60 "$x11_search" --sync --onlyvisible --name '^Quivermarsh$' | head -n 1)
[ -n "$main" ] || fail "no main window"
xdotool windowfocus --sync "$main"
"$support/atspi_type.py" quivermarsh "主密码" "smoke-test-password" || fail "no password field"
"$support/atspi_type.py" quivermarsh "Secret Key" "$secret_key" || fail "no Secret Key field"
"$find_element" quivermarsh heading "概览" --press "解锁" || fail "the unlock did not open the shell"
for _ in $(seq 1 300); do
  listed=$(ssh-add -l 2>&1 || true)
  [[ $listed == *"signer"* ]] && break
  sleep 0.1
done
[[ $listed == *"signer"* ]] || fail "the unlocked agent does not list the key: $listed"

# ssh-keygen signs in a session of its own, so that no process of the program is its ancestor;
# its status and messages land in files the test reads once it has ended.
start_signer() {
  rm -f "$home/msg.sig" "$home/signer.status"
  (
    status=0
    setsid -w ssh-keygen -Y sign -f "$home/signer.pub" -n file "$home/msg" \
      >"$home/signer.out" 2>&1 || status=$?
    echo "$status" >"$home/signer.status"
  ) &
  signer=$!
}
signer_status() {
  timeout 90 tail --pid="$signer" -f /dev/null || fail "the signer did not end"
  cat "$home/signer.status"
}
confirm_window() {
  timeout 60 "$x11_search" --sync --onlyvisible --name '^SSH 签名确认 · Quivermarsh$' | head -n 1
}
wait_window_hidden() {
  for _ in $(seq 1 600); do
    [ -z "$("$x11_search" --onlyvisible --name '^SSH 签名确认 · Quivermarsh$' 2>/dev/null)" ] &&
      return 0
    sleep 0.1
  done
  fail "the confirmation window stayed open"
}
expect_refused() {
  [ "$(signer_status)" -ne 0 ] || fail "$1: the signer got a signature"
  grep -q "agent refused operation" "$home/signer.out" || fail "$1: $(cat "$home/signer.out")"
}
expect_signed() {
  [ "$(signer_status)" -eq 0 ] || fail "$1: $(cat "$home/signer.out")"
  ssh-keygen -Y check-novalidate -n file -s "$home/msg.sig" <"$home/msg" >/dev/null ||
    fail "$1: the signature does not verify"
}
# The window shows the request's key and program before it is answered.
await_request() {
  local window
  window=$(confirm_window)
  [ -n "$window" ] || fail "$1: no confirmation window"
  wait_active "$window" "$1: the confirmation window"
  stacked_above "$window" "$main" || fail "$1: the confirmation window is below the main window"
    "$find_element" quivermarsh heading "请求使用私钥" --contains ||
    fail "$1: the window does not name the requesting program"
}

start_signer
await_request deny
"$find_element" quivermarsh "push button" "拒绝" --press "拒绝" --gone || fail "拒绝 did not answer"
expect_refused deny
wait_window_hidden

start_signer
await_request once
"$find_element" quivermarsh "push button" "允许" --press "允许" --gone || fail "允许 did not answer"
expect_signed once
wait_window_hidden

# Closing the window refuses the request that waits.
start_signer
await_request close
"$support/x11_close_window.py" "$(confirm_window)" || fail "cannot close the window"
expect_refused close
wait_window_hidden

start_signer
await_request remember
"$find_element" quivermarsh "check box" "使用这把私钥不再询问" --contains --checked \
  --press-role "check box" --press "使用这把私钥不再询问" || fail "the remember box was not ticked"
"$find_element" quivermarsh "push button" "允许" --press "允许" --gone || fail "允许 did not answer"
expect_signed remember
wait_window_hidden
start_signer
expect_signed "remembered"
[ -z "$("$x11_search" --onlyvisible --name '^SSH 签名确认 · Quivermarsh$' 2>/dev/null)" ] ||
  fail "the remembered program was asked again"

stop_program
echo "confirmation window smoke test passed"
