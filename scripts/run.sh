#!/usr/bin/env bash
# Builds an optimised editor in build/release and starts it; arguments go to the editor.
# DRAVIK_JOBS limits the parallel jobs (default: all processors).
# Nothing changed, a second start costs one package query and a build that finds nothing to do: the
# configure step runs only when build/release is not configured as this script configures it (the build
# itself configures again when a CMakeLists.txt has changed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=build/release
configured() {
  local cache="$build/CMakeCache.txt"
  [ -f "$build/build.ninja" ] && [ -f "$cache" ] &&
    grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache" &&
    grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$cache" &&
    grep -qx 'DRAVIK_TESTS:BOOL=OFF' "$cache" &&
    grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" "$cache"
}
if ! configured; then
  # A folder configured otherwise (another generator, another source folder) starts afresh.
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "${DRAVIK_JOBS:-$(nproc)}" --target dravik wipsel
exec "$build/app/dravik" "$@"
