#!/usr/bin/env bash
# Builds everything with the address and undefined-behaviour sanitizers in build/test, warnings as errors, and
# runs every test headless, each with a timeout; then names the five slowest. DRAVIK_JOBS limits the parallel
# jobs (default: all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs="${DRAVIK_JOBS:-$(nproc)}"
# The tests never touch the settings, cache or desktop files of the person running them.
scratch="$PWD/build/test/xdg"
mkdir -p "$scratch/config" "$scratch/cache" "$scratch/data"
export XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache" XDG_DATA_HOME="$scratch/data"
unset DRAVIK_REGISTRY
# Compiled objects are shared between clones of the project in any folder (paths hashed relative to it).
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDRAVIK_SANITIZE=ON -DDRAVIK_WERROR=ON -DDRAVIK_TESTS=ON \
  -DDRAVIK_BENCH=ON >/dev/null
cmake --build build/test -j "$jobs"
cd build/test
# Every test has a limit of its own (DRAVIK_TEST_TIMEOUT in tests/CMakeLists.txt); --timeout covers any without.
status=0
ctest --output-on-failure -j "$jobs" --timeout 300 "$@" | tee ctest.log || status=$?
# The five slowest, so that a test growing towards its limit is seen.
echo "The five slowest tests:"
sed -nE 's/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: ([^ ]+) .* ([0-9]+\.[0-9]+) sec$/\2 \1/p' ctest.log | sort -rn | sed -n 1,5p |
  while read -r seconds name; do printf '  %8s s  %s\n' "$seconds" "$name"; done
# The count again as the last line, for whoever reads only the end of the run.
summary=$(sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\1 \2/p' ctest.log | tail -n 1)
if [ -n "$summary" ]; then
  read -r failed total <<<"$summary"
  echo "ctest: $((total - failed)) passed, $failed failed"
fi
exit "$status"
