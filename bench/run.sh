#!/usr/bin/env bash
# Runs every benchmark of a build directory, one after the other.
#   bench/run.sh BUILD_DIR [NAME ...]    e.g. bench/run.sh build walk tav
# The drive benchmarks share one generated tree of about 32,000 directories
# and 300,000 files, made on first use under $KIV_BENCH_DIR (default /tmp).
set -euo pipefail
build=${1:?usage: bench/run.sh BUILD_DIR [NAME ...]}
shift
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  names=(block_array fuzzy tree walk tree_build jump tav browser_commands)
fi
for n in "${names[@]}"; do
  echo "=== bench_$n"
  "$build/bench/bench_$n"
  echo
done
