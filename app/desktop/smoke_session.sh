# Sourced by the desktop smoke tests: a fresh HOME with its own XDG folders for the program, removed
# on exit together with the program the test started (its process id in $pid), the path of the
# program's log, and the steps the tests share. $program names the program under test and
# $make_vault the program that makes a test vault.
home=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state XDG_CONFIG_HOME=$home/config
export XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
log=$XDG_STATE_HOME/quivermarsh/logs/quivermarsh.log
support=$(dirname "$0")/../../tests/support
find_element=$support/atspi_find.py
x11_search=$support/x11_search.sh

fail() {
  echo "$1"
  cat "$home/out.log" "$log" 2>/dev/null || true
  exit 1
}

# A vault in the program's data folder, locked, with the password "smoke-test-password"; its
# Secret Key in $secret_key.
make_test_vault() {
  data=$XDG_DATA_HOME/quivermarsh
  mkdir -p "$data" && chmod 700 "$data"
  "$make_vault" "$data/vault.db" "$home/secret-key"
  secret_key=$(cat "$home/secret-key")
}

# Starts the program in the background and waits for the start-up line of its log.
start_program() {
  "$program" >"$home/out.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do
    grep -q "Quivermarsh 已启动" "$log" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || fail "program ended during start-up"
    sleep 0.2
  done
  fail "no start-up line in the log"
}

stop_program() {
  kill -TERM "$pid"
  timeout 20 tail --pid="$pid" -f /dev/null || fail "program did not end"
  pid=
}

# A login keyring of its own, unlocked, so that the Secret Key an unlock stores asks nothing.
unlock_keyring() {
  printf qm-test-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  for _ in $(seq 1 600); do
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets | grep -q true && return 0
    sleep 0.1
  done
  fail "no secret service on the session bus"
}

# The program's visible windows, one a line: the id and the size ("380x560").
visible_windows() {
  for w in $("$x11_search" --onlyvisible --name '^Quivermarsh$' 2>/dev/null); do
    echo "$w $(xwininfo -id "$w" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')"
  done
}
# The visible quick panels: the program's windows of the panel's size, which it keeps.
visible_panels() {
  visible_windows | awk '$2 == "380x560" {print $1}'
}
# Waits for that many; the bound only ends a run that hangs, as a loaded machine maps late.
wait_panels() {
  for _ in $(seq 1 600); do
    [ "$(visible_panels | wc -l)" -eq "$1" ] && return 0
    sleep 0.1
  done
  fail "expected $1 visible panel(s); the visible windows: $(visible_windows | tr '\n' ' ')"
}

# A window manager on the test's X server, as on a desktop, where focus and stacking follow its
# rules: openbox with a configuration of its own, running once it has claimed the screen.
start_window_manager() {
  mkdir -p "$XDG_CONFIG_HOME/openbox"
  openbox --sm-disable >"$home/openbox.log" 2>&1 &
  wm_pid=$!
  trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; kill "$wm_pid" 2>/dev/null; rm -rf "$home"' EXIT
  for _ in $(seq 1 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    kill -0 "$wm_pid" 2>/dev/null || fail "openbox ended: $(cat "$home/openbox.log")"
    sleep 0.1
  done
  fail "openbox did not take the screen"
}

# The window that has the focus, as the window manager says, in decimal like xdotool's ids.
active_window() {
  xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}' | xargs printf '%d\n' 2>/dev/null || true
}
# Waits until the window has the focus.
wait_active() {
  for _ in $(seq 1 600); do
    [ "$(active_window)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "$2: the focus is on $(active_window), not on $1"
}
# Whether the first window lies above the second in the window manager's stacking order.
stacked_above() {
  xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | tr ' ' '\n' | grep '^0x' |
    xargs -n1 printf '%d\n' | awk -v top="$1" -v below="$2" '
      $1 == top { t = NR } $1 == below { b = NR } END { exit !(t && b && t > b) }'
}
# The window's top-left corner on the screen.
window_corner() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4} END{print x "," y}'
}
