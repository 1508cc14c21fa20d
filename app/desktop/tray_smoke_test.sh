#!/usr/bin/env bash
# Starts the real program over a locked vault in a private X session and session bus: its tray
# item is read back with gdbus (title, tooltip, padlock, menu labels), left clicks on the item
# show and hide the quick panel, the panel's global shortcut shows it, and "退出" ends the
# program with status 0.
set -euo pipefail
program=$1
make_vault=$2
. "$(dirname "$0")/smoke_session.sh"

item() {
  gdbus call --session --dest "$dest" --object-path /StatusNotifierItem --method \
    org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"
}

make_test_vault
start_program
dest=org.kde.StatusNotifierItem-$pid-1
item Title | grep -q "'Quivermarsh'" || fail "no tray item $dest"
item ToolTip | grep -q "Quivermarsh" || fail "no tooltip"
item IconPixmap | grep -q "0xff, 0x94, 0xa3, 0xb8" || fail "not the grey padlock of a locked vault"
layout=$(gdbus call --session --dest "$dest" --object-path /MenuBar --method \
  com.canonical.dbusmenu.GetLayout -- 0 -1 "@as []")
for label in 锁定 立即同步 "全部 Pull" 添加文件… 打开主窗口 "Web Apps…" 设置 "关于 Quivermarsh" 退出; do
  grep -qF "'$label'" <<<"$layout" || fail "menu without $label: $layout"
done

[ -z "$(visible_panels)" ] || fail "a panel was shown at start-up"
gdbus call --session --dest "$dest" --object-path /StatusNotifierItem --method \
  org.kde.StatusNotifierItem.Activate 1500 1040 >/dev/null
wait_panels 1
gdbus call --session --dest "$dest" --object-path /StatusNotifierItem --method \
  org.kde.StatusNotifierItem.Activate 1500 1040 >/dev/null
wait_panels 0
xdotool key ctrl+shift+space
wait_panels 1
# The shortcut hides the focused panel, although the key grab takes the focus away from it
# first, and the panel stays hidden; the next single press shows it again. Each press waits out
# the double-press time, after which a second press opens the main window instead.
sleep 0.6
xdotool key ctrl+shift+space
wait_panels 0
sleep 0.6
[ -z "$(visible_panels)" ] || fail "the panel came back after the shortcut hid it"
xdotool key ctrl+shift+space
wait_panels 1

# A click on "退出" as the notification area sends it.
quit_id=$(grep -oP "\(\K[0-9]+(?=, \{[^}]*'label': <'退出'>)" <<<"$layout")
[ -n "$quit_id" ] || fail "no id for 退出 in $layout"
gdbus call --session --dest "$dest" --object-path /MenuBar --method com.canonical.dbusmenu.Event \
  "$quit_id" clicked "<''>" 0 >/dev/null
status=0
timeout 20 tail --pid="$pid" -f /dev/null || fail "退出 did not end the program"
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "退出 ended the program with status $status"
echo "tray smoke test passed"
