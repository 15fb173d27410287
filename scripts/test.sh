#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: unit tests, the real program under
# virtual displays, the unit tests again under AddressSanitizer and UBSan, the scene and
# the preview under ThreadSanitizer, a short fuzzing run of every fuzz target, and the
# Windows program cross-built and tried under wine. Ends with one summary line.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1

logs=out/test-logs
mkdir -p "$logs"
passed=0
failed=0

count() {  # adds the counts of a ctest log to the totals
  local line total fails
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
  if [ -z "$line" ]; then failed=$((failed + 1)); return; fi
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  fails=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  passed=$((passed + total - fails))
  failed=$((failed + fails))
}

echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHV_WERROR=ON >/dev/null || exit 1
cmake --build build -j"$(nproc)" || exit 1

echo "== unit tests"
ctest --test-dir build -L unit -j"$(nproc)" --output-on-failure --timeout 300 2>&1 | tee "$logs/unit.log"
count "$logs/unit.log"

echo "== the program under virtual displays"
ctest --test-dir build -L display --output-on-failure --timeout 300 2>&1 | tee "$logs/display.log"
count "$logs/display.log"

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DHV_WERROR=ON -DHV_SANITIZE=ON >/dev/null || exit 1
cmake --build build-asan -j"$(nproc)" || exit 1
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" ctest --test-dir build-asan -L unit -j"$(nproc)" --output-on-failure --timeout 600 2>&1 \
  | tee "$logs/asan.log"
count "$logs/asan.log"

echo "== the scene and the preview under ThreadSanitizer"
# The program built with ThreadSanitizer runs the display tests that start and end the
# scene and the preview. Any report fails the stage: it ends the program at once
# (exit code 66, which the tests see) and is kept in out/tsan. The sanitizer slows the
# program several times over, so the tests that time animations are left out, and a
# test whose timing still missed (a busy machine) runs again, up to three times in all;
# races are judged by the reports alone.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHV_WERROR=ON -DHV_TSAN=ON >/dev/null || exit 1
cmake --build build-tsan -j"$(nproc)" --target hollyvane-christmas scene_display_test preview_display_test || exit 1
rm -rf out/tsan && mkdir -p out/tsan
TSAN_OPTIONS="halt_on_error=1 exitcode=66 log_path=$PWD/out/tsan/report suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build-tsan -L display \
    -R 'PreviewOnDisplay\.(WholeScene|CloseRequest|WithoutAWindow)|SceneAt1920|SceneAt1280|SceneEnds\.OnKey' \
    --repeat until-pass:3 --output-on-failure --timeout 600 2>&1 | tee "$logs/tsan.log"
count "$logs/tsan.log"
if compgen -G "out/tsan/report*" >/dev/null; then
  echo "ThreadSanitizer: FAILED"; cat out/tsan/report*
  failed=$((failed + 1))
else
  echo "ThreadSanitizer: no reports"
  passed=$((passed + 1))
fi

echo "== fuzz targets, a short run each"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHV_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null || exit 1
cmake --build build-fuzz -j"$(nproc)" || exit 1
for fuzzer in build-fuzz/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus="out/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/seeds/${name%_fuzz}"
  [ -d "$seeds" ] || seeds=""
  if "$fuzzer" -max_total_time="${HV_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 "$corpus" $seeds >"$logs/$name.log" 2>&1; then
    echo "$name: clean ($(grep -Eo 'Done [0-9]+ runs' "$logs/$name.log" | tail -1))"
    passed=$((passed + 1))
  else
    echo "$name: FAILED"; tail -30 "$logs/$name.log"
    failed=$((failed + 1))
  fi
done

echo "== the Windows program, cross-built and run under wine"
# The libraries it needs are built once into a cache outside the clone
# ($HV_WIN_CACHE, one folder per library and version): the first run on a
# machine takes several minutes more. Each step has a time limit, so that a
# wine that hangs fails the stage instead of holding it; timeout ends the
# step's whole process group, the virtual display included.
if timeout -k 60 "${HV_WIN_BUILD_SECONDS:-5400}" scripts/build-windows.sh >"$logs/windows-build.log" 2>&1; then
  grep -E '^build-windows: (program built|installer packed)' "$logs/windows-build.log"
  timeout -k 30 "${HV_WIN_TEST_SECONDS:-900}" tests/win/wine_test.sh 2>&1 | tee "$logs/wine.log"
  WINEPREFIX=${HV_WIN_CACHE:-$HOME/.cache/hollyvane-win}/wineprefix /usr/lib/wine/wineserver -k 2>/dev/null
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$logs/wine.log" | tail -1)
  if [ -n "$line" ]; then
    passed=$((passed + $(cut -d' ' -f1 <<<"$line")))
    failed=$((failed + $(cut -d' ' -f3 <<<"$line")))
  else
    echo "wine test: ended before its summary (timed out or broke off)"
    passed=$((passed + $(grep -c '^PASS: ' "$logs/wine.log")))
    failed=$((failed + $(grep -c '^FAIL: ' "$logs/wine.log") + 1))
  fi
else
  echo "Windows build: FAILED"; tail -30 "$logs/windows-build.log"
  failed=$((failed + 1))
fi

echo
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
