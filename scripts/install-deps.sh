#!/bin/sh
# Installs the system packages that Quelmarin needs to build, run and test.
# Idempotent: packages already present are left alone.
set -e
PKGS="build-essential cmake pkg-config \
 qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6sql6-sqlite libqt6opengl6-dev libgl-dev \
 libzint-dev libicu-dev fonts-liberation \
 libgtest-dev googletest libbenchmark-dev libzxing-dev \
 sqlite3 libsqlite3-dev xvfb xauth poppler-utils \
 qt6-translations-l10n openbox x11-utils \
 libmdb3 mdbtools-dev xz-utils"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends $missing
fi
