#!/usr/bin/env bash
# Runs clang-tidy 14 with .clang-tidy over the given sources, or over every program source
# (app/ scene/ preview/ dialog/ room/ settings/ imaging/ assets/ watcher/ platform/) when none are given.
#
# Needs build/compile_commands.json:
#   cmake -S . -B build -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
# Exits 1 when clang-tidy reported anything.
set -euo pipefail
cd "$(dirname "$0")/.."

tidy=${CLANG_TIDY:-clang-tidy-14}
if [ ! -f build/compile_commands.json ]; then
  echo "tidy: build/compile_commands.json is missing (cmake -S . -B build -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)" >&2
  exit 2
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'app/*.cpp' 'scene/*.cpp' 'preview/*.cpp' 'dialog/*.cpp' 'room/*.cpp' \
    'settings/*.cpp' 'imaging/*.cpp' 'assets/*.cpp' 'watcher/*.cpp' 'platform/*.cpp' | grep -v '^platform/win32/')
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
printf '%s\n' "${files[@]}" | xargs -P "${HV_JOBS:-4}" -n 4 "$tidy" -p build --quiet >"$log" 2>/dev/null || true
if grep -q 'warning:\|error:' "$log"; then
  cat "$log"
  echo "tidy: $(grep -c 'warning:\|error:' "$log") findings"
  exit 1
fi
echo "tidy: ${#files[@]} files, nothing found"
