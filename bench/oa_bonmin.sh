#!/usr/bin/env bash
# Outer approximation on generated convex MINLPs against Bonmin's B-OA:
#   min sum f_i y_i + a_i x_i^2 + exp(b_i x_i), sum x_i >= D, x_i <= u_i y_i
# with k binaries (sizes given, default 5 10 20) and seeds 1-5, built from
# (size, seed) by bench/oa_bonmin_gen.h for both drivers. Prints per run the
# status, objective, seconds, master and NLP solves (Bonmin: nodes), and
# flags objectives that differ by more than 1e-6 (relative). Needs
# coinor-libbonmin-dev (scripts/install-deps.sh). Not part of ./test.sh.
#   bench/oa_bonmin.sh [SIZES...]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sizes=("${@:-5 10 20}")
export OMP_NUM_THREADS=1
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
build="${TARVO_BENCH_BUILD:-$root/build}"
{ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_BENCH=ON >&2 &&
    cmake --build "$build" --target oa_bonmin -j 4 >&2; } || exit 1
ours="$build/bench/oa_bonmin"
theirs="$tmp/oa_bonmin_tminlp"
g++ -O2 -std=c++17 -o "$theirs" "$root/bench/oa_bonmin_tminlp.cpp" -I"$root/bench" \
  $(pkg-config --cflags --libs bonmin) || { echo "Bonmin is not installed" >&2; exit 1; }
printf '%5s %4s | %3s %6s %16s %9s %7s %5s | %3s %6s %16s %9s %7s | %s\n' \
  size seed rc status objective seconds masters nlps rc status objective seconds nodes check
for k in ${sizes[*]}; do
  for seed in 1 2 3 4 5; do
    read -r _ _ rc st obj secs ms nl < <("$ours" "$k" "$seed")
    read -r _ _ brc bst bobj bsecs bnodes _ < <("$theirs" "$k" "$seed" 2>/dev/null | tail -1)
    check=$(awk -v a="$obj" -v b="$bobj" 'BEGIN { d = a - b; if (d < 0) d = -d;
      m = (b < 0 ? -b : b); if (m < 1) m = 1; print (d / m <= 1e-6) ? "ok" : "DIFFERS" }')
    printf '%5s %4s | %3s %6s %16s %9s %7s %5s | %3s %6s %16s %9s %7s | %s\n' "$k" "$seed" "$rc" "$st" "$obj" \
      "$secs" "$ms" "$nl" "$brc" "$bst" "$bobj" "$bsecs" "$bnodes" "$check"
    echo "$secs $bsecs" >> "$tmp/totals.txt"
  done
done
awk '{ a += $1; b += $2 } END { printf "\ntotal seconds: ours %.2f, Bonmin B-OA %.2f\n", a, b }' "$tmp/totals.txt"
