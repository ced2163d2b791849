#!/usr/bin/env bash
# Global solver benchmark: every instruction-list model of bench/models/global
# is solved with tarvo_solve -m global at 1 and 4 threads. Prints per model
# and thread count the status, the objective against the known optimum, the
# best bound (and whether it holds against the optimum), the final gap, the
# boxes searched and the wall time, beside a
# local reference: Ipopt (through the library's run-time binding) from the
# start point and the best of 20 random starts (bench/global_ipopt.c; integer
# columns relaxed), and on the models with integer columns Bonmin's B-BB
# (bench/global_bonmin.cpp, coinor-libbonmin-dev; values and gradients from
# the library's evaluation calls): the objective each reached.
#   bench/global_models.sh [BUILD_DIR] [TIME_LIMIT]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
limit="${2:-300}"
exe="$build/tools/tarvo_solve"
if [ ! -x "$exe" ]; then
  cmake --build "$build" --target tarvo_solve -j 4 >&2 || exit 1
fi
export OMP_NUM_THREADS=4
ipopt_exe="$build/bench/global_ipopt"
if [ ! -x "$ipopt_exe" ] || [ "$root/bench/global_ipopt.c" -nt "$ipopt_exe" ]; then
  mkdir -p "$build/bench"
  cc -O2 -I"$root/include" "$root/bench/global_ipopt.c" -L"$build" -ltarvo64 \
    -Wl,-rpath,"$build" -lm -o "$ipopt_exe" || ipopt_exe=""
fi

bonmin_exe="$build/bench/global_bonmin"
if [ ! -x "$bonmin_exe" ] || [ "$root/bench/global_bonmin.cpp" -nt "$bonmin_exe" ]; then
  mkdir -p "$build/bench"
  g++ -O2 -std=c++17 -I"$root/include" "$root/bench/global_bonmin.cpp" -o "$bonmin_exe" \
    $(pkg-config --cflags --libs bonmin 2>/dev/null) -L"$build" -ltarvo64 -Wl,-rpath,"$build" \
    2>/dev/null || bonmin_exe=""
fi

# Known global optima (minimisation), to ten digits where they are known so.
declare -A optimum=(
  [sin_line]=-0.5337652812 [x_sin_x]=-4.814469890 [camel]=-1.031628453 [concave]=-8
  [haverly]=-400 [cos_minlp]=-0.9537233907 [bilinear_minlp]=-12 [ex1224]=-0.943470548
  [branin]=0.3978873577 [haverly2]=-600 [haverly3]=-750
)

printf '%-16s %3s %-10s %14s %12s %10s %14s %5s %9s %7s %8s %14s %14s %14s\n' \
  model thr status objective optimum error bound held gap boxes wall_s ipopt_start ipopt_best20 bonmin
for file in "$root"/bench/models/global/*.mpi; do
  name="$(basename "$file" .mpi)"
  ip_start="-" ip_best="-"
  if [ -n "$ipopt_exe" ]; then
    ip="$(timeout "$limit" "$ipopt_exe" "$file" 2>/dev/null)"
    ip_start=$(awk '/^ipopt_start/ {print $2}' <<<"$ip")
    ip_best=$(awk '/^ipopt_best/ {print $2}' <<<"$ip")
  fi
  # Bonmin on the models with integer columns (type I or B in VARIABLES).
  bon="-"
  if [ -n "$bonmin_exe" ] && awk '/^VARIABLES/ {v = 1; next} /^[A-Z]/ {v = 0}
        v && !/^!/ && ($NF == "I" || $NF == "B") {found = 1} END {exit !found}' "$file"; then
    bon=$(timeout "$limit" "$bonmin_exe" "$file" 2>/dev/null | awk '/^bonmin/ {print ($2 == 1 ? $3 : "fail")}')
  fi
  for threads in 1 4; do
    start=$(date +%s.%N)
    out="$("$exe" -m global --threads "$threads" -t "$limit" "$file" 2>/dev/null)"
    end=$(date +%s.%N)
    status=$(awk '/^status/ {print $2}' <<<"$out")
    obj=$(awk '/^objective/ {print $2}' <<<"$out")
    bound=$(awk '/^best bound/ {print $3}' <<<"$out")
    gap=$(awk '/^gap/ {print $2}' <<<"$out")
    boxes=$(awk '/^boxes/ {print $2}' <<<"$out")
    opt="${optimum[$name]:-nan}"
    err=$(awk -v a="$obj" -v b="$opt" 'BEGIN { d = a - b; if (d < 0) d = -d; printf "%.2e", d }')
    wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
    # The best bound must never pass the known optimum (1e-6 relative slack).
    held=$(awk -v b="$bound" -v o="$opt" 'BEGIN { if (b == "" || o == "nan") { print "?"; exit }
      m = (o < 0 ? -o : o); if (m < 1) m = 1; print (b <= o + 1e-6 * m) ? "ok" : "ABOVE" }')
    printf '%-16s %3d %-10s %14s %12s %10s %14s %5s %9s %7s %8s %14s %14s %14s\n' \
      "$name" "$threads" "${status:-?}" "${obj:-?}" "$opt" "$err" "${bound:-?}" "$held" "${gap:-?}" \
      "${boxes:-?}" "$wall" "${ip_start:--}" "${ip_best:--}" "${bon:--}"
  done
done
