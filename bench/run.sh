#!/usr/bin/env bash
# Runs every benchmark of a build directory, one after the other, then lists
# every goal line they printed (a ratio against the peer beside its goal).
#   bench/run.sh BUILD_DIR [NAME ...]    e.g. bench/run.sh build walk tav
# The drive benchmarks share one generated tree of about 32,000 directories
# and 300,000 files, made on first use under $KIV_BENCH_DIR (default /tmp).
# $KIV_BENCH_RUNS sets the rounds of every program-against-peer figure
# (default 7, at least 5); see bench/runner.h.
set -euo pipefail
build=${1:?usage: bench/run.sh BUILD_DIR [NAME ...]}
shift
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  names=(block_array fuzzy tree walk tree_build jump scan tav browser browser_commands big_tree)
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for n in "${names[@]}"; do
  echo "=== bench_$n"
  "$build/bench/bench_$n" | tee -a "$log"
  echo
done
if grep -q '^goal ' "$log"; then
  echo "=== goals (program / peer: ratio of the medians, of the minimums in brackets)"
  grep '^goal ' "$log" | sort -u -k2
fi
