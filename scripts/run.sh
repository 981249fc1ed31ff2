#!/usr/bin/env bash
# Builds an optimised editor in build/release and starts it; arguments go to the editor.
# DRAVIK_JOBS limits the parallel jobs (default: all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_TESTS=OFF >/dev/null
cmake --build build/release -j "${DRAVIK_JOBS:-$(nproc)}" --target dravik wipsel
exec build/release/app/dravik "$@"
