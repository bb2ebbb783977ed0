#!/bin/sh
# Installs what is missing, builds Quelmarin with its tests and benchmarks,
# and runs every test headless.
set -e
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELMARIN_TESTS=ON
cmake --build build-tests -j"$(nproc)"
cd build-tests
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
