#!/usr/bin/env bash
# Builds and runs every benchmark against the test databases (started and stopped here, as
# scripts/test.sh does) and prints one table: each figure, its yardstick measured in the same run,
# and its target. Exits non-zero when a figure misses its target or a benchmark fails.
#   bash bench/run-all.sh            (BUILD_DIR overrides build/)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
export LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
BUILD_DIR=${BUILD_DIR:-build}
bash scripts/build.sh
TESTENV_DIR="$BUILD_DIR/benchenv"
bash scripts/testdb.sh start "$TESTENV_DIR"
TESTENV=$(realpath "$TESTENV_DIR")
trap 'bash "$ROOT/scripts/testdb.sh" stop "$TESTENV"' EXIT
export ZARN_TESTENV=$TESTENV

OUT=$(mktemp -d "${TMPDIR:-/tmp}/zarn-bench.XXXXXX")
failed=0
# Benchmarks that print RESULT lines (figures with targets), then those that only print figures.
for bench in bench_data bench_records bench_loops bench_refcheck bench_settings bench_edtdiff; do
  echo "== $bench" >&2
  rc=0
  "$BUILD_DIR/bench/$bench" >"$OUT/$bench.out" 2>"$OUT/$bench.err" || rc=$?
  # Exit status 1 with a missed figure in the table is a miss, not a failure.
  if [ "$rc" -ne 0 ] && ! { [ "$rc" -eq 1 ] && awk -F'\t' '/^RESULT/ && $8 != 1 { m = 1 } END { exit !m }' "$OUT/$bench.out"; }; then
    echo "$bench exited with an error ($rc)" >&2
    tail -n 20 "$OUT/$bench.err" >&2
    failed=1
  fi
done
for src in bench/bench_*.cpp; do
  name=$(basename "$src" .cpp)
  case $name in bench_data|bench_records|bench_loops|bench_refcheck|bench_settings|bench_edtdiff) continue ;; esac
  echo "== $name" >&2
  "$BUILD_DIR/bench/$name" >"$OUT/$name.out" 2>"$OUT/$name.err" || { echo "$name exited with an error" >&2; failed=1; }
done

echo
echo "Benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
cat "$OUT"/*.out | grep '^RESULT' |
  awk -F'\t' '
    BEGIN { printf "| %-62s | %-12s | %-44s | %-12s | %-6s | %-38s | %s |\n", "figure", "value", "yardstick", "yardstick value", "ratio", "target", "met";
            printf "|%s|%s|%s|%s|%s|%s|%s|\n", "---", "---", "---", "---", "---", "---", "---" }
    { printf "| %-62s | %-12s | %-44s | %-12s | %-6s | %-38s | %s |\n", $2, $3, $4, $5, $6, $7, ($8 == 1 ? "yes" : "NO") }'
misses=$(cat "$OUT"/*.out |
  awk -F'\t' '/^RESULT/ && $8 != 1' | wc -l)
echo
echo "Figures without a target:"
for f in "$OUT"/*.out; do
  name=$(basename "$f" .out)
  grep -v '^RESULT' "$f" | grep -v '^$' | sed "s/^/  $name: /" || true
done
rm -rf "$OUT"
if [ "$misses" -gt 0 ] || [ "$failed" -ne 0 ]; then
  echo
  echo "$misses figure(s) missed their target$([ "$failed" -ne 0 ] && echo ', and a benchmark failed')."
  exit 1
fi
echo
echo "Every figure met its target."
