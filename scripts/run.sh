#!/usr/bin/env bash
# Builds an optimised editor in build/release and starts it; arguments go to the editor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_TESTS=OFF >/dev/null
cmake --build build/release --target dravik wipsel
exec build/release/app/dravik "$@"
