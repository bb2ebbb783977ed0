#!/bin/sh
# Starts the installed program under a virtual display and saves a
# screenshot of the whole screen, to look at the windows as a user sees them.
#   scripts/screenshot.sh <installation folder> <out.png> [seconds to wait]
set -e
DIR="$1"; OUT="$2"; WAIT="${3:-3}"
[ -n "$DIR" ] && [ -n "$OUT" ] || { echo "usage: $0 <installation folder> <out.png> [seconds]" >&2; exit 2; }
need=""
for p in xvfb x11-apps imagemagick xdotool; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need="$need $p"
done
if [ -n "$need" ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $need
fi
Xvfb :97 -screen 0 1280x800x24 >/dev/null 2>&1 &
XPID=$!
sleep 1
DISPLAY=:97 "$DIR/quelmarin" &
PPID_=$!
sleep "$WAIT"
DISPLAY=:97 xwd -root -silent | /usr/bin/convert xwd:- "$OUT"
kill "$PPID_" 2>/dev/null || true
kill "$XPID" 2>/dev/null || true
echo "saved $OUT"
