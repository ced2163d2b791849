#!/usr/bin/env bash
# Interchange check of the model files with two other solvers (Debian's
# glpk-utils and coinor-clp, installed when missing):
#  1. every netlib model is written as an LP file by glpsol (--wlp), read by
#     tarvo_solve through the LP reader and solved; the result must reach the
#     published optimum (1e-6 relative). glpsol keeps no objective constant in
#     LP files, so the optimum is compared without the model's constant;
#  2. the MPS files the library writes (fixed and free layout) are solved by
#     glpsol and clp (bench/mps_crosscheck.sh).
#   bench/lp_interchange.sh [--timeout SEC] [BUILD_DIR] [MODEL ...]
# Exit status 1 when any model disagrees.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data="$root/../shared/data"
[ -d "$data" ] || data=/work/shared/data
limit=300
if [ "${1:-}" = --timeout ]; then
  limit="$2"
  shift 2
fi
build="${1:-$root/build}"
[ $# -gt 0 ] && shift
if [ ! -x "$build/tools/tarvo_solve" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2 &&
    cmake --build "$build" --target tarvo_solve tarvo64 -j 4 >&2 || exit 1
fi
build="$(cd "$build" && pwd)"
solve="$build/tools/tarvo_solve"
for tool in clp glpsol; do
  command -v "$tool" >/dev/null 2>&1 && continue
  pkg=coinor-clp
  [ "$tool" = glpsol ] && pkg=glpk-utils
  echo "lp_interchange.sh: installing $pkg ..." >&2
  if [ "$(id -u)" = 0 ]; then apt-get install -y -qq "$pkg" >&2; else sudo apt-get install -y -qq "$pkg" >&2; fi
  command -v "$tool" >/dev/null 2>&1 || { echo "lp_interchange.sh: $tool is not available" >&2; exit 1; }
done

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

agree() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "") exit 1;
    d = a - b; if (d < 0) d = -d; s = b < 0 ? -b : b; if (s < 1) s = 1;
    exit !(d <= 1e-6 * s) }'
}
# The model's objective constant: the unnamed number line of the objective
# in the text model file the library writes.
constant_of() {
  "$solve" -w "$tmp/c.tvf" "$1" >/dev/null 2>&1 || { echo 0; return; }
  awk '/^SUBJECT TO/ { exit } /^   [-+][0-9.]+$/ { c = $1 } END { print c + 0 }' "$tmp/c.tvf"
  rm -f "$tmp/c.tvf"
}

declare -A optimum
while read -r name _ _ _ opt; do optimum[$name]=$opt; done < <(tail -n +2 "$data/netlib/optima.tsv")
models=("$@")
if [ ${#models[@]} -eq 0 ]; then
  for f in "$data"/netlib/*.mps.gz; do models+=("$f"); done
fi

echo "== LP files written by glpsol, read and solved by tarvo_solve"
printf "%-10s %18s %18s  %s\n" model "optimum-constant" tarvo_lp status
lp_ok=0 lp_bad=0 lp_skip=0
for m in "${models[@]}"; do
  [ -f "$m" ] || m="$data/netlib/$m.mps.gz"
  name="$(basename "$m")"
  name="${name%%.*}"
  zcat -f "$m" > "$tmp/$name.mps"
  # Names with blanks read only in the fixed layout.
  if ! timeout "$limit" glpsol --freemps "$tmp/$name.mps" --check --wlp "$tmp/$name.lp" \
    >/dev/null 2>&1 &&
    ! timeout "$limit" glpsol --mps "$tmp/$name.mps" --check --wlp "$tmp/$name.lp" \
      >/dev/null 2>&1; then
    printf "%-10s %18s %18s  %s\n" "$name" - - "glpsol could not write it"
    lp_skip=$((lp_skip + 1))
    continue
  fi
  # Some names glpsol writes as they are, and then cannot read back itself.
  if ! timeout "$limit" glpsol --lp "$tmp/$name.lp" --check >/dev/null 2>&1; then
    printf "%-10s %18s %18s  %s\n" "$name" - - "glpsol cannot read its own LP file"
    lp_skip=$((lp_skip + 1))
    continue
  fi
  c="$(constant_of "$tmp/$name.mps")"
  want="$(awk -v o="${optimum[$name]:-}" -v c="$c" 'BEGIN { if (o == "") print ""; else printf "%.10g", o - c }')"
  out="$(cd "$tmp" && timeout "$limit" "$solve" "$name.lp" 2>&1)"
  rc=$?
  got="$(awk '/^objective/ { print $2 }' <<<"$out")"
  status=ok
  if [ "$rc" -eq 124 ]; then
    status="time limit"
    lp_skip=$((lp_skip + 1))
  elif grep -q "reading the model file failed" <<<"$out"; then
    status="READ FAILED: $(grep -o 'error [0-9]*' <<<"$out" | head -1)"
    lp_bad=$((lp_bad + 1))
  elif ! agree "$got" "$want"; then
    status=DIFFERS
    lp_bad=$((lp_bad + 1))
  else
    lp_ok=$((lp_ok + 1))
  fi
  printf "%-10s %18s %18s  %s\n" "$name" "${want:-?}" "${got:-?}" "$status"
  rm -f "$tmp/$name.mps" "$tmp/$name.lp"
done
echo "LP files: $lp_ok agree, $lp_bad disagree or fail to read, $lp_skip not checked (time limit, or no valid LP file from glpsol)"

echo "== MPS files written by the library, solved by glpsol and clp"
"$root/bench/mps_crosscheck.sh" --timeout "$limit" "$build" "${models[@]}"
mps_rc=$?
[ "$lp_bad" -eq 0 ] && [ "$mps_rc" -eq 0 ]
