#!/usr/bin/env bash
# Branch and price on MIPLIB 3: every model of the miplib3 folder is solved
# by ZQsolveMipBnp (graph-partitioning blocks, 4 blocks wanted) at search
# orders 1 (best first) and 3 (depth first), and by ZQsolveMIP, each with
# the same limit per model, JOBS models at a time (default 4). Prints the
# status, objective and time of each run and whether a claimed optimum
# agrees with optima.tsv (1e-6 relative); then per solver the proven count,
# the wrong claims and the total time (a stopped model counts its time).
# Not part of ./test.sh.
#   bench/bnp_miplib.sh [DATA_DIR] [PER_MODEL_LIMIT_SECONDS]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data="${1:-$root/../shared/data/miplib3}"
limit="${2:-60}"
jobs="${JOBS:-4}"
optima="$data/optima.tsv"
[ -f "$optima" ] || { echo "bnp_miplib.sh: no optima.tsv in $data" >&2; exit 1; }
export OMP_NUM_THREADS=1
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# The benchmark build's program, or one compiled here against the library.
exe="${BNP_MIPLIB_EXE:-$root/build/bench/bnp_miplib}"
if [ ! -x "$exe" ]; then
  [ -f "$root/build/libtarvo64.so" ] ||
    { cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2 &&
        cmake --build "$root/build" --target tarvo64 -j 6 >&2; } || exit 1
  exe="$tmp/bnp_miplib"
  cc -O2 -o "$exe" "$root/bench/bnp_miplib.c" -I"$root/include" -L"$root/build" -ltarvo64 \
    -Wl,-rpath,"$root/build" || exit 1
fi

run_one() {  # name solver level
  local name="$1" solver="$2" level="$3" file="$tmp/$1.mps"
  [ -f "$file" ] || zcat "$data/$name.mps.gz" > "$file"
  local out
  out=$(timeout $((limit * 3 + 30)) "$exe" "$file" "$solver" "$level" 4 "$limit" 2>/dev/null | tail -1)
  [ -n "$out" ] || out="-1 12 nan nan $((limit * 3 + 30))"
  echo "$name $solver$level $out" > "$tmp/$name.$solver$level.res"
}
export -f run_one
export tmp data exe limit

tail -n +2 "$optima" | awk '{print $1}' | while read -r name; do
  for cfg in "bnp 1" "bnp 3" "mip 0"; do echo "$name $cfg"; done
done | xargs -P "$jobs" -L 1 bash -c 'run_one "$0" "$1" "$2"'

declare -A proven wrong total
printf "%-10s %-6s %6s %7s %18s %18s %8s %s\n" model run rc status objective optimum seconds agrees
while read -r name opt; do
  for run in bnp1 bnp3 mip0; do
    f="$tmp/$name.$run.res"
    [ -f "$f" ] || continue
    read -r _ _ rc status obj bound secs < "$f"
    ok=$(awk -v a="$obj" -v b="$opt" 'BEGIN { d = a - b; if (d < 0) d = -d; s = b < 0 ? -b : b; if (s < 1) s = 1; print (d <= 1e-6 * s) ? "yes" : "no" }')
    claim=$([ "$status" = 1 ] && echo "$ok" || echo "-")
    printf "%-10s %-6s %6s %7s %18s %18s %8s %s\n" "$name" "$run" "$rc" "$status" "$obj" "$opt" "$secs" "$claim"
    [ "$claim" = yes ] && proven[$run]=$(( ${proven[$run]:-0} + 1 ))
    [ "$claim" = no ] && wrong[$run]=$(( ${wrong[$run]:-0} + 1 ))
    total[$run]=$(awk -v a="${total[$run]:-0}" -v b="$secs" 'BEGIN { print a + b }')
  done
done < <(tail -n +2 "$optima" | awk '{print $1, $NF}')
for run in bnp1 bnp3 mip0; do
  echo "$run: proven ${proven[$run]:-0}, wrong claims ${wrong[$run]:-0}, total ${total[$run]:-0} s"
done
