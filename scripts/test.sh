#!/usr/bin/env bash
# Sets everything up, builds, and runs the tests, stage by stage: unit tests (with the layering,
# header and function-length checks), the real program under virtual displays, the unit tests
# again under AddressSanitizer and UBSan, the scene and the preview under ThreadSanitizer, a short
# fuzzing run of every fuzz target, the Windows program cross-built and tried under wine, and the
# format check. Ends with one summary line.
#
#   scripts/test.sh                every stage, in that order (what CI runs)
#   scripts/test.sh STAGE...       only those stages: unit display asan tsan fuzz windows format
#                                  (unit and display build the program first)
set -uo pipefail
cd "$(dirname "$0")/.."

all_stages=(unit display asan tsan fuzz windows format)
stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=("${all_stages[@]}")
for stage in "${stages[@]}"; do
  if [[ ! " ${all_stages[*]} " =~ " $stage " ]]; then
    echo "test.sh: no stage \"$stage\"; the stages: ${all_stages[*]}" >&2
    exit 2
  fi
done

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

built=false
build() {  # the program and its tests, once for the stages that use them
  $built && return 0
  echo "== build"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHV_WERROR=ON >/dev/null || exit 1
  cmake --build build -j"$(nproc)" || exit 1
  built=true
}

stage_unit() {
  build
  echo "== unit tests"
  ctest --test-dir build -L unit -j"$(nproc)" --output-on-failure --timeout 300 2>&1 | tee "$logs/unit.log"
  count "$logs/unit.log"
}

stage_display() {
  build
  echo "== the program under virtual displays"
  ctest --test-dir build -L display --output-on-failure --timeout 300 2>&1 | tee "$logs/display.log"
  count "$logs/display.log"
}

stage_asan() {
  echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DHV_WERROR=ON -DHV_SANITIZE=ON >/dev/null || exit 1
  cmake --build build-asan -j"$(nproc)" || exit 1
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
    ctest --test-dir build-asan -L unit -j"$(nproc)" --output-on-failure --timeout 600 2>&1 | tee "$logs/asan.log"
  count "$logs/asan.log"
}

stage_tsan() {
  # The program built with ThreadSanitizer runs the display tests that start and end the
  # scene and the preview. Any report fails the stage: it ends the program at once (exit
  # code 66, which the tests see) and is kept in out/tsan. The sanitizer slows the program
  # several times over, so the tests that time animations are left out; each test runs
  # once, and a failure is a failure.
  echo "== the scene and the preview under ThreadSanitizer"
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHV_WERROR=ON -DHV_TSAN=ON >/dev/null || exit 1
  cmake --build build-tsan -j"$(nproc)" --target hollyvane-christmas scene_display_test preview_display_test || exit 1
  rm -rf out/tsan && mkdir -p out/tsan
  TSAN_OPTIONS="halt_on_error=1 exitcode=66 log_path=$PWD/out/tsan/report suppressions=$PWD/tests/tsan.supp" \
    ctest --test-dir build-tsan -L display \
      -R 'PreviewOnDisplay\.(WholeScene|CloseRequest|WithoutAWindow)|SceneAt1920|SceneAt1280|SceneEnds\.OnKey' \
      --output-on-failure --timeout 600 2>&1 | tee "$logs/tsan.log"
  count "$logs/tsan.log"
  if compgen -G "out/tsan/report*" >/dev/null; then
    echo "ThreadSanitizer: FAILED"; cat out/tsan/report*
    failed=$((failed + 1))
  else
    echo "ThreadSanitizer: no reports"
    passed=$((passed + 1))
  fi
}

stage_fuzz() {
  echo "== fuzz targets, a short run each"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHV_FUZZ=ON -DBUILD_TESTING=OFF \
    >/dev/null || exit 1
  cmake --build build-fuzz -j"$(nproc)" || exit 1
  local fuzzer name corpus seeds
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
}

stage_windows() {
  # The libraries it needs are built once into a cache outside the clone
  # ($HV_WIN_CACHE, one folder per library and version): the first run on a
  # machine takes several minutes more. Each step has a time limit, so that a
  # wine that hangs fails the stage instead of holding it; timeout ends the
  # step's whole process group, the virtual display included.
  echo "== the Windows program, cross-built and run under wine"
  local line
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
}

stage_format() {
  echo "== the sources formatted as .clang-format says"
  if scripts/format.sh --check 2>&1 | tee "$logs/format.log"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
}

for stage in "${stages[@]}"; do
  "stage_$stage"
done

echo
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
