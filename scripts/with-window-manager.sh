#!/bin/sh
# Runs a command on a virtual display of its own with a window manager
# (openbox), as on a desktop, with Qt on X11: focus and activation then go as
# the window manager gives them, which the headless platform does not show.
#   scripts/with-window-manager.sh <command> [arguments...]
# Exits with the command's status; 77 (skipped) when Xvfb or openbox is
# missing.
command -v Xvfb >/dev/null 2>&1 && command -v openbox >/dev/null 2>&1 || { echo "Xvfb or openbox missing" >&2; exit 77; }
fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo_dir/display" >/dev/null 2>&1 &
xvfb=$!
read -r number <"$fifo_dir/display"
rm -rf "$fifo_dir"
export DISPLAY=":$number"
openbox >/dev/null 2>&1 &
wm=$!
# The window manager is ready once it owns the screen's selection.
i=0
while [ $i -lt 50 ] && ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  sleep 0.1; i=$((i + 1))
done
QT_QPA_PLATFORM=xcb "$@"
status=$?
kill "$wm" "$xvfb" 2>/dev/null
wait "$wm" "$xvfb" 2>/dev/null
exit $status
