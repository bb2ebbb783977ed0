#!/bin/sh
# Installs what is missing, builds Quelmarin, installs it into its folder
# (QUELMARIN_HOME, by default ~/Quelmarin), lays out the default data folder
# there (never replacing a file) and starts the program.
set -e
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELMARIN_TESTS=OFF
cmake --build build -j"$(nproc)"
HOME_DIR="${QUELMARIN_HOME:-$HOME/Quelmarin}"
mkdir -p "$HOME_DIR"
HOME_DIR="$(cd "$HOME_DIR" && pwd)"
cmake --install build --prefix "$HOME_DIR"
scripts/layout-data.sh "$HOME_DIR"
exec "$HOME_DIR/quelmarin"
