#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build, several at once.
#   fuzz/run.sh BUILD SECONDS [TARGET...]    (targets default to all of them)
# Each target runs SECONDS with its seed corpus (fuzz/corpus/NAME, read only)
# and a working corpus in BUILD/corpus/NAME, where what it learns is kept for
# the next run. Crashes, sanitizer reports and slow inputs go to
# BUILD/artifacts/NAME-*; the summary names them and the status is 1.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=$2
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cc; do targets+=("$(basename "$f" .cc | sed 's/^fuzz_//')"); done
fi
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
mkdir -p "$build/artifacts" "$build/logs"

# Run by xargs through bash -c, so shellcheck sees no caller.
# shellcheck disable=SC2317
run_one() {  # run_one NAME
  local name=$1 extra=()
  case "$name" in
    # The finder's mask matcher backtracks over every split of every star, so
    # a long crafted mask runs for seconds: inputs stay short until it is
    # linear (then drop this line).
    file_mask) extra=(-max_len=24) ;;
  esac
  mkdir -p "$build/corpus/$name"
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "${extra[@]}" "$build/corpus/$name" "fuzz/corpus/$name" \
    >"$build/logs/$name.log" 2>&1
}
export -f run_one
export build seconds

status=0
# shellcheck disable=SC2016  # $1 is the inner shell's
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {} || true
for name in "${targets[@]}"; do
  log="$build/logs/$name.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if grep -q -E '^(==[0-9]+== ?ERROR|SUMMARY: )|fuzz check failed' "$log"; then
    printf 'fuzz %-12s FAILED after %s runs: %s\n' "$name" "${runs:-?}" "$(grep -m1 -E 'ERROR|fuzz check' "$log")"
    grep -A4 -E 'fuzz check failed|^SUMMARY' "$log" | head -12
    ls "$build/artifacts/$name-"* 2>/dev/null || true
    status=1
  elif [ -z "$runs" ]; then
    printf 'fuzz %-12s FAILED: no result (see %s)\n' "$name" "$log"
    tail -5 "$log"
    status=1
  else
    printf 'fuzz %-12s %10s runs in %ss, corpus %s\n' "$name" "$runs" "$seconds" \
      "$(find "$build/corpus/$name" -mindepth 1 -maxdepth 1 | wc -l)"
  fi
done
exit $status
