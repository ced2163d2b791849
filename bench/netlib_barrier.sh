#!/usr/bin/env bash
# Netlib barrier benchmark: every model of the netlib folder is solved by our
# tarvo_solve with the barrier (interior point, then crossover to a basis)
# and by CLP's barrier (Debian's coinor-clp, "clp -barrier") in the same run,
# one model at a time, single-threaded. Prints both times, iteration counts
# and objectives per model, agreement with the published optima (1e-6
# relative), the geometric-mean time ratio and the counts solved.
#   bench/netlib_barrier.sh [DATA_DIR] [PER_MODEL_TIMEOUT_SECONDS]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data="${1:-$root/../shared/data/netlib}"
[ -d "$data" ] || data=/work/shared/data/netlib
limit="${2:-600}"
optima="$data/optima.tsv"
[ -f "$optima" ] || { echo "netlib_barrier.sh: no optima.tsv in $data" >&2; exit 1; }

exe="${TARVO_SOLVE:-$root/build/tools/tarvo_solve}"
if [ ! -x "$exe" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2 &&
    cmake --build "$root/build" --target tarvo_solve -j "$(nproc)" >&2 || exit 1
fi
if ! command -v clp >/dev/null 2>&1; then
  echo "netlib_barrier.sh: installing coinor-clp ..." >&2
  if [ "$(id -u)" = 0 ]; then apt-get install -y coinor-clp >&2; else sudo apt-get install -y coinor-clp >&2; fi
fi
command -v clp >/dev/null 2>&1 || { echo "netlib_barrier.sh: clp is not available" >&2; exit 1; }

export OMP_NUM_THREADS=1
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

now() { date +%s.%N; }
# Relative agreement within 1e-6 (absolute near zero).
agree() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "") exit 1;
    d = a - b; if (d < 0) d = -d; s = b < 0 ? -b : b; if (s < 1) s = 1;
    exit !(d <= 1e-6 * s) }'
}

printf "%-10s %9s %6s %20s %3s %9s %6s %20s %3s\n" model tarvo_s iter tarvo_obj ok clp_s iter clp_obj ok
n=0 n_ours=0 n_clp=0 logsum=0 nratio=0
for f in "$data"/*.mps.gz; do
  name="$(basename "$f" .mps.gz)"
  ref="$(awk -v m="$name" '$1 == m { print $5 }' "$optima")"
  n=$((n + 1))

  t0=$(now)
  out="$(timeout "$limit" "$exe" -m barrier "$f" 2>/dev/null)"
  t1=$(now)
  ours_t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
  ours_obj="$(printf "%s\n" "$out" | awk '$1 == "objective" { print $2 }')"
  ours_it="$(printf "%s\n" "$out" | awk '$1 == "barrier" { print $2 }')"
  ours_ok=no
  agree "$ours_obj" "$ref" && { ours_ok=yes; n_ours=$((n_ours + 1)); }

  gunzip -c "$f" >"$tmp/$name.mps"
  t0=$(now)
  cout="$(timeout "$limit" clp "$tmp/$name.mps" -barrier 2>&1)"
  t1=$(now)
  clp_t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
  clp_obj="$(printf "%s\n" "$cout" | awk '/^Optimal - objective value/ { print $5 }' | tail -1)"
  clp_it="$(printf "%s\n" "$cout" | awk '/^Optimal objective/ { print $5 }' | tail -1)"
  clp_ok=no
  agree "$clp_obj" "$ref" && { clp_ok=yes; n_clp=$((n_clp + 1)); }
  rm -f "$tmp/$name.mps"

  if [ "$ours_ok" = yes ] && [ "$clp_ok" = yes ]; then
    logsum=$(awk -v s="$logsum" -v a="$ours_t" -v b="$clp_t" \
      'BEGIN { if (a < 0.001) a = 0.001; if (b < 0.001) b = 0.001; print s + log(a / b) }')
    nratio=$((nratio + 1))
  fi
  printf "%-10s %9s %6s %20s %3s %9s %6s %20s %3s\n" "$name" "$ours_t" "${ours_it:--}" \
    "${ours_obj:--}" "$ours_ok" "$clp_t" "${clp_it:--}" "${clp_obj:--}" "$clp_ok"
done
echo
echo "models: $n   solved to the published optimum: tarvo $n_ours, clp $n_clp"
if [ "$nratio" -gt 0 ]; then
  awk -v s="$logsum" -v k="$nratio" \
    'BEGIN { printf "geometric-mean time ratio tarvo/clp over %d models solved by both: %.3f\n", k, exp(s / k) }'
fi
