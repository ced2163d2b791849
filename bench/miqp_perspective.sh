#!/usr/bin/env bash
# Perspective settings on generated indicator MIQPs: n = 20, 50, 100, 200,
# seeds 1-5, each solved by ZQoptimizeQP under ZQ_IPARAM_MIP_PERSPECTIVE_REFORM
# 0, 1 and 2. Prints per run the status, objective, time and branches, flags
# an objective that differs from setting 0 by more than 1e-6 (relative), and
# closes with the total time and branches per setting. Not part of ./test.sh.
#   bench/miqp_perspective.sh [SIZES...]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sizes=("${@:-20 50 100 200}")
export OMP_NUM_THREADS=1
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
[ -f "$root/build/libtarvo64.so" ] ||
  { cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2 &&
      cmake --build "$root/build" --target tarvo64 -j 4 >&2; } || exit 1
exe="$tmp/miqp_perspective"
cc -O2 -std=c99 -o "$exe" "$root/bench/miqp_perspective.c" -I"$root/include" -L"$root/build" \
  -ltarvo64 -Wl,-rpath,"$root/build" || exit 1
printf '%5s %4s %7s %4s %6s %16s %9s %9s %s\n' n seed setting rc status objective seconds branches check
for n in ${sizes[*]}; do
  for seed in 1 2 3 4 5; do
    "$exe" "$n" "$seed" > "$tmp/run.txt"
    ref=$(awk '$3 == 0 {print $6}' "$tmp/run.txt")
    while read -r rn rs set rc st obj secs br; do
      check=$(awk -v a="$obj" -v b="$ref" 'BEGIN { d = a - b; if (d < 0) d = -d;
        m = (b < 0 ? -b : b); if (m < 1) m = 1; print (d / m <= 1e-6) ? "ok" : "DIFFERS" }')
      printf '%5s %4s %7s %4s %6s %16s %9s %9s %s\n' "$rn" "$rs" "$set" "$rc" "$st" "$obj" "$secs" "$br" "$check"
      echo "$set $secs $br" >> "$tmp/totals.txt"
    done < "$tmp/run.txt"
  done
done
echo
awk '{ t[$1] += $2; b[$1] += $3 } END { for (s = 0; s <= 2; ++s)
  printf "setting %d: total %.2f s, %d branches\n", s, t[s], b[s] }' "$tmp/totals.txt"
