#!/usr/bin/env bash
# Formats the C and C++ sources with .clang-format (clang-format 14), or checks that they are formatted.
#
#   scripts/format.sh                 formats every tracked .c, .cpp and .h file in place
#   scripts/format.sh FILE...         formats those files
#   scripts/format.sh --check [FILE...]
#                                     changes nothing; lists each file that is not formatted
#                                     and exits 1 when there is one (CI runs this)
set -euo pipefail
cd "$(dirname "$0")/.."

format=${CLANG_FORMAT:-clang-format-14}
check=false
if [ "${1:-}" = "--check" ]; then
  check=true
  shift
fi
if ! command -v "$format" >/dev/null; then
  echo "format: $format is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
fi

if ! $check; then
  "$format" -i --style=file "${files[@]}"
  exit 0
fi

unformatted=0
for file in "${files[@]}"; do
  if ! "$format" --style=file --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "not formatted: $file (scripts/format.sh $file)"
    unformatted=$((unformatted + 1))
  fi
done
if [ "$unformatted" -gt 0 ]; then
  echo "format: $unformatted of ${#files[@]} files not formatted"
  exit 1
fi
echo "format: all ${#files[@]} files formatted"
