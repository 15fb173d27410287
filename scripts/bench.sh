#!/usr/bin/env bash
# Builds and runs every benchmark in bench/ (figures go to out/bench/); the argument picks the program-level ones (bench/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-all}"
scripts/setup.sh
scripts/build.sh
mkdir -p out/bench
for b in build/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" | tee "out/bench/$(basename "$b").txt"
done
bench/run.sh "$mode" | tee "out/bench/run-$mode.txt"
