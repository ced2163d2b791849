#!/bin/sh
# Scaling of the stochastic methods with the number of scenarios S (10, 100,
# 1000) on two two-stage models: the farmer with S yield scenarios and a
# transport recourse model (10 plants whose capacities are bought first, 50
# customers whose random demands are served afterwards, unmet demand at a
# penalty). Each is solved through tarvo_solve as the deterministic
# equivalent in one LP (method 0), by nested Benders (method 1) and by the
# SBD decomposition of the equivalent (--stoc-sbd), the two decompositions
# also on 4 threads (rows 1x4 and sbdx4); when the coinor-clp
# package's `clp` is installed, it solves the equivalent that the method-0
# run wrote as MPS. Every row gives the optimum, the optimality cuts, the
# wall time and whether the optimum agrees with method 0's to 1e-6
# relative. All random data come from fixed-seed generators, so every run
# sees the same scenarios.
#
#   bench/stoch_scaling.sh [BUILD_DIR]    (default build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
solver=$build/tools/tarvo_solve
[ -x "$solver" ] || { echo "stoch_scaling: $solver not built" >&2; exit 2; }
clp=$(command -v clp || true)
[ -n "$clp" ] || echo "stoch_scaling: clp (coinor-clp) not installed: no clp column" >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$root/tests/data/stoch

# Farmer stoc file with S equally likely yield blocks, yields spread
# uniformly around the base yields 2.5, 3 and 20 by up to 20%.
farmer_stoc() {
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

# Transport core: capacity X_i (stage 1, cost 3 to 6 a unit, total at most
# 2000), shipments Y_i_j (cost 1 to 10) and unmet demand U_j (cost 50) in
# stage 2; rows S_i (shipments within capacity) and D_j (demand met).
transport_core() {
  awk 'BEGIN {
    srand(4242); P = 10; C = 50;
    print "NAME          TRANSP"; print "ROWS"; print " N  COST"; print " L  CAP";
    for (i = 1; i <= P; ++i) printf " L  S%02d\n", i;
    for (j = 1; j <= C; ++j) printf " G  D%02d\n", j;
    print "COLUMNS";
    for (i = 1; i <= P; ++i) {
      printf "    X%02d       COST      %12.6f   CAP       %12.6f\n", i, 3 + 3 * rand(), 1;
      printf "    X%02d       S%02d       %12.6f\n", i, i, -1;
    }
    for (i = 1; i <= P; ++i)
      for (j = 1; j <= C; ++j) {
        printf "    Y%02d_%02d    COST      %12.6f   S%02d       %12.6f\n", i, j, 1 + 9 * rand(), i, 1;
        printf "    Y%02d_%02d    D%02d       %12.6f\n", i, j, j, 1;
      }
    for (j = 1; j <= C; ++j) printf "    U%02d       COST      %12.6f   D%02d       %12.6f\n", j, 50, j, 1;
    print "RHS";
    printf "    RHS       CAP       %12.6f\n", 2000;
    srand(777);
    for (j = 1; j <= C; ++j) printf "    RHS       D%02d       %12.6f\n", j, 10 + 30 * rand();
    print "ENDATA" }'
}

transport_time() {
  printf 'TIME          TRANSP\nPERIODS\n    X01       CAP                      STAGE1\n'
  printf '    Y01_01    S01                      STAGE2\nENDATA\n'
}

# Transport stoc file: S equally likely demand blocks, each demand the base
# demand's generator value times a factor in [0.6, 1.4].
transport_stoc() {
  awk -v S="$1" 'BEGIN {
    C = 50; srand(777);
    for (j = 1; j <= C; ++j) base[j] = 10 + 30 * rand();
    srand(20260102);
    print "NAME          TRANSP"; print "BLOCKS        DISCRETE";
    p = 1.0 / S;
    for (s = 0; s < S; ++s) {
      printf " BL DEMAND    STAGE2         %.15f\n", p;
      for (j = 1; j <= C; ++j) printf "    RHS       D%02d       %12.6f\n", j, base[j] * (0.6 + 0.8 * rand());
    }
    print "ENDATA" }'
}

now() { date +%s.%N; }

# agree VALUE REFERENCE: "yes" when they agree to 1e-6 relative.
agree() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (a == "-" || b == "-") { print "-"; exit }
    d = a - b; if (d < 0) d = -d; m = b < 0 ? -b : b; if (m < 1) m = 1;
    print (d <= 1e-6 * m) ? "yes" : "NO" }'
}

# run MODEL S CORE TIME STOC: one row per method.
run() {
  model=$1 S=$2 core=$3 time=$4 stoc=$5
  ref=-
  for m in 0 1 1x4 sbd sbdx4 clp; do
    if [ "$m" = clp ]; then
      [ -n "$clp" ] && [ -s "$work/deteq.mps" ] || continue
      t0=$(now)
      out=$("$clp" "$work/deteq.mps" -solve 2>/dev/null || true)
      t1=$(now)
      ev=$(printf '%s\n' "$out" | awk '/^Optimal objective/ {print $3}')
      cuts=-
    else
      case $m in
        sbd) args="--stoc-method 0 --stoc-sbd" ;;
        sbdx4) args="--stoc-method 0 --stoc-sbd --threads 4" ;;
        1x4) args="--stoc-method 1 --threads 4" ;;
        0) args="--stoc-method 0 -w $work/deteq.mps" ;;
        *) args="--stoc-method $m" ;;
      esac
      t0=$(now)
      # shellcheck disable=SC2086
      out=$("$solver" $args "$core" "$time" "$stoc" 2>/dev/null || true)
      t1=$(now)
      ev=$(printf '%s\n' "$out" | awk '/^EVOBJ/ {print $2}')
      cuts=$(printf '%s\n' "$out" | awk '/^opt cuts/ {print $3}')
    fi
    ev=${ev:--}
    [ "$m" = 0 ] && ref=$ev
    printf '%-9s %6s %-6s %18s %8s %9.3f %6s\n' "$model" "$S" "$m" "$ev" "${cuts:--}" \
      "$(echo "$t1 - $t0" | bc -l)" "$(agree "$ev" "$ref")"
  done
  rm -f "$work/deteq.mps"
}

transport_core > "$work/transp.cor"
transport_time > "$work/transp.tim"
printf '%-9s %6s %-6s %18s %8s %9s %6s\n' model S method EVOBJ cuts seconds agree
for S in 10 100 1000; do
  farmer_stoc "$S" > "$work/farmer.sto"
  run farmer "$S" "$data/farmer.cor" "$data/farmer.time" "$work/farmer.sto"
  transport_stoc "$S" > "$work/transp.sto"
  run transport "$S" "$work/transp.cor" "$work/transp.tim" "$work/transp.sto"
done
