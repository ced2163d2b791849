#!/bin/sh
# Scaling of the stochastic methods on the farmer with S yield scenarios
# (S = 10, 100, 1000): the deterministic equivalent as one LP (method 0),
# nested Benders (method 1) and the SBD decomposition of the equivalent
# (--stoc-sbd), each through tarvo_solve, with the optimum, the optimality
# cuts and the wall time of every run. The yields come from a fixed-seed
# generator, so that every run sees the same scenarios.
#
#   bench/stoch_scaling.sh [BUILD_DIR]    (default build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
solver=$build/tools/tarvo_solve
[ -x "$solver" ] || { echo "stoch_scaling: $solver not built" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$root/tests/data/stoch

# Farmer stoc file with S equally likely yield blocks, yields spread
# uniformly around the base yields 2.5, 3 and 20 by up to 20%.
make_stoc() {
  awk -v S="$1" 'BEGIN {
    srand(20260101);
    print "NAME          FARMER"; print "BLOCKS        DISCRETE";
    p = 1.0 / S;
    for (s = 0; s < S; ++s) {
      f = 0.8 + 0.4 * rand();
      printf " BL YIELD     STAGE2         %.15f\n", p;
      printf "    X1        WHEAT          %.6f\n", 2.5 * f;
      printf "    X2        CORN           %.6f\n", 3.0 * f;
      printf "    X3        BEETS          %.6f\n", 20.0 * f;
    }
    print "ENDATA" }'
}

now() { date +%s.%N; }

printf '%6s %-8s %16s %8s %9s\n' S method EVOBJ cuts seconds
for S in 10 100 1000; do
  make_stoc "$S" > "$work/farmer.sto"
  for m in 0 1 sbd; do
    if [ "$m" = sbd ]; then args="--stoc-method 0 --stoc-sbd"; else args="--stoc-method $m"; fi
    t0=$(now)
    # shellcheck disable=SC2086
    out=$("$solver" $args "$data/farmer.cor" "$data/farmer.time" "$work/farmer.sto" 2>/dev/null || true)
    t1=$(now)
    ev=$(printf '%s\n' "$out" | awk '/^EVOBJ/ {print $2}')
    cuts=$(printf '%s\n' "$out" | awk '/^opt cuts/ {print $3}')
    printf '%6s %-8s %16s %8s %9.3f\n' "$S" "$m" "${ev:--}" "${cuts:--}" "$(echo "$t1 - $t0" | bc -l)"
  done
done
