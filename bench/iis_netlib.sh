#!/usr/bin/env bash
# IIS benchmark: every netlib model is made infeasible by the row
# c.x <= z* - max(1, 1e-3 |z*|) (z* from optima.tsv) and analysed by each
# filter method 1 to 6 with ZQ_IPARAM_IIS_TIME_LIMIT 60, four runs at a time.
# Prints per model and method the IIS size, ZQ_IINFO_IIS_LPCOUNT, the time and
# whether the set passed the independent irreducibility check, then totals.
#   bench/iis_netlib.sh [DATA_DIR] [JOBS] [METHODS]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data="${1:-$root/../shared/data/netlib}"
[ -d "$data" ] || data=/work/shared/data/netlib
jobs="${2:-4}"
methods="${3:-1 2 3 4 5 6}"
optima="$data/optima.tsv"
[ -f "$optima" ] || { echo "iis_netlib.sh: no optima.tsv in $data" >&2; exit 1; }

build="$root/build-bench"
exe="$build/bench/iis_bench"
if [ ! -x "$exe" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_BENCH=ON >&2 &&
    cmake --build "$build" --target iis_bench -j "$jobs" >&2 || exit 1
fi
export OMP_NUM_THREADS=1
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# One run: model, optimum, method; the line goes to its own file.
run_one() {
  local name="$1" opt="$2" method="$3" file
  file="$data/$name.mps.gz"
  [ -f "$file" ] || file="$data/$name.mps"
  [ -f "$file" ] || return 0
  # 60 s of analysis plus the check; a run that hangs past it is cut.
  line="$(timeout 900 "$exe" "$file" "$opt" "$method" 60 2>/dev/null | tail -1)"
  printf "%-10s %d %s\n" "$name" "$method" "${line:-killed}" > "$tmp/$name.$method"
  cat "$tmp/$name.$method" >&2  # progress as the runs end
}
export -f run_one
export data exe tmp

tail -n +2 "$optima" | while IFS=$'\t' read -r name _ _ _ opt; do
  for m in $methods; do printf "%s\t%s\t%s\n" "$name" "$opt" "$m"; done
done | xargs -P "$jobs" -L 1 bash -c 'run_one "$0" "$1" "$2"'

printf "%-10s %s %s\n" model method result
cat "$tmp"/* | sort
echo
for m in $methods; do
  total=$(cat "$tmp"/*."$m" 2>/dev/null | wc -l)
  ok=$(cat "$tmp"/*."$m" 2>/dev/null | grep -c 'verified=yes')
  done0=$(cat "$tmp"/*."$m" 2>/dev/null | grep -c 'result=0 ')
  echo "method $m: $done0 of $total finished, $ok verified irreducible"
done
