#!/usr/bin/env bash
# Names every C++ source of the tree that differs from the house format (.clang-format at the top) and fails
# when there is one. Exits 77 (skipped) where clang-format 14 is not installed: another version formats
# differently, so only that one is asked.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || true)
if [ -z "$format" ]; then
  echo "clang-format-14 is not installed: the format is not checked."
  exit 77
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
fi
# One run over all files; each place that differs is reported as FILE:LINE:COL: error: ...
mapfile -t differ < <("$format" --style=file --dry-run "${files[@]}" 2>&1 |
                      sed -nE 's/^(.*):[0-9]+:[0-9]+: (error|warning): code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#differ[@]} -gt 0 ]; then
  echo "${#differ[@]} of ${#files[@]} files differ from .clang-format (clang-format-14 -i FILE formats one):"
  printf '  %s\n' "${differ[@]}"
  exit 1
fi
echo "All ${#files[@]} C++ files follow .clang-format."
