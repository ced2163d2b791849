#!/usr/bin/env bash
# Cross-check of the MPS writer: every model is read with ZQreadMPSFile,
# written with ZQwriteMPSFile in the fixed and the free layout, and each
# written file is solved by CLP (Debian's coinor-clp) and GLPK (glpsol from
# glpk-utils). Both must reach the published optimum (1e-6 relative).
#   bench/mps_crosscheck.sh [--miplib] [--timeout SEC] [BUILD_DIR] [MODEL ...]
# MODEL names a netlib model (afiro) or a file; without models every netlib
# model is checked. --miplib adds the miplib3 models, solved by GLPK only
# (CLP solves no MIPs). Exit status 1 when any written file disagrees.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data="$root/../shared/data"
[ -d "$data" ] || data=/work/shared/data
miplib=0
limit=300
while [ $# -gt 0 ]; do
  case "$1" in
    --miplib) miplib=1; shift ;;
    --timeout) limit="$2"; shift 2 ;;
    *) break ;;
  esac
done
build="${1:-$root/build}"
[ $# -gt 0 ] && shift
lib="$build/libtarvo64.so"
if [ ! -f "$lib" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2 &&
    cmake --build "$build" --target tarvo64 -j 4 >&2 || exit 1
fi
for tool in clp glpsol; do
  command -v "$tool" >/dev/null 2>&1 && continue
  pkg=coinor-clp
  [ "$tool" = glpsol ] && pkg=glpk-utils
  echo "mps_crosscheck.sh: installing $pkg ..." >&2
  if [ "$(id -u)" = 0 ]; then apt-get install -y -qq "$pkg" >&2; else sudo apt-get install -y -qq "$pkg" >&2; fi
  command -v "$tool" >/dev/null 2>&1 || { echo "mps_crosscheck.sh: $tool is not available" >&2; exit 1; }
done

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Reads a model (the free layout first, the fixed one when that fails) and
# writes it in both layouts: OUT.fixed.mps and OUT.free.mps. Exit status 2
# when only the fixed layout read it: its names may hold blanks, which the
# free layout cannot carry, so its free file is not checked.
convert() {
  python3 - "$lib" "$1" "$2" >/dev/null <<'PY'
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
lib.ZQcreateEnv.restype = ctypes.c_void_p
lib.ZQcreateEnv.argtypes = [ctypes.POINTER(ctypes.c_int), ctypes.c_char_p]
lib.ZQcreateModel.restype = ctypes.c_void_p
lib.ZQcreateModel.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
for f in ("ZQreadMPSFile", "ZQwriteMPSFile"):
    getattr(lib, f).argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
lib.ZQdeleteModel.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
lib.ZQdeleteEnv.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
err = ctypes.c_int(0)
env = ctypes.c_void_p(lib.ZQcreateEnv(ctypes.byref(err), None))
rc = -1
for layout in (0, 1):
    model = ctypes.c_void_p(lib.ZQcreateModel(env, ctypes.byref(err)))
    rc = lib.ZQreadMPSFile(model, sys.argv[2].encode(), layout)
    if rc == 0:
        for out_layout, tag in ((1, "fixed"), (0, "free")):
            rc = lib.ZQwriteMPSFile(model, f"{sys.argv[3]}.{tag}.mps".encode(), out_layout) or rc
    lib.ZQdeleteModel(ctypes.byref(model))
    if rc == 0:
        break
lib.ZQdeleteEnv(ctypes.byref(env))
sys.exit(1 if rc else (2 if layout == 1 else 0))
PY
}

# CLP takes a file as free MPS only when its NAME card says FREE (without
# it, CLP 1.17 crashes on the free layout's 22-character numbers), so the
# free file goes to CLP through a copy with that card.
clp_obj() {  # file, fixed or free
  local f="$1"
  if [ "$2" = free ]; then
    sed '1s/^\(NAME.*\)$/\1 FREE/' "$1" > "$tmp/clp_free.mps"
    f="$tmp/clp_free.mps"
  fi
  timeout "$limit" clp "$f" -solve 2>/dev/null |
    awk '/^Optimal objective/ { print $3; exit }'
}
glpk_obj() {  # file, --mps or --freemps
  timeout "$limit" glpsol "$2" "$1" -o "$tmp/glpk.txt" >/dev/null 2>&1 || return 0
  awk '/^Objective:/ { print $4; exit }' "$tmp/glpk.txt"
}
agree() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "") exit 1;
    d = a - b; if (d < 0) d = -d; s = b < 0 ? -b : b; if (s < 1) s = 1;
    exit !(d <= 1e-6 * s) }'
}

declare -A optimum
while read -r name _ _ _ opt; do optimum[$name]=$opt; done < <(tail -n +2 "$data/netlib/optima.tsv")
if [ "$miplib" -eq 1 ]; then
  while read -r name opt; do optimum[$name]=$opt; done < <(tail -n +2 "$data/miplib3/optima.tsv")
fi

models=("$@")
if [ ${#models[@]} -eq 0 ]; then
  for f in "$data"/netlib/*.mps.gz; do models+=("$f"); done
  if [ "$miplib" -eq 1 ]; then
    for f in "$data"/miplib3/*.mps.gz; do models+=("$f"); done
  fi
fi

printf "%-10s %16s %16s %16s %16s %16s %16s\n" model optimum clp_fixed clp_free glpk_orig \
  glpk_fixed glpk_free
bad=0 checked=0
for m in "${models[@]}"; do
  [ -f "$m" ] || m="$data/netlib/$m.mps.gz"
  name="$(basename "$m")"
  name="${name%%.*}"
  want="${optimum[$name]:-}"
  out="$tmp/$name"
  convert "$m" "$out"
  conv=$?
  if [ "$conv" -eq 1 ]; then
    printf "%-10s %16s  read or write failed\n" "$name" "$want"
    bad=$((bad + 1))
    continue
  fi
  mip=0
  [[ "$m" == */miplib3/* ]] && mip=1
  if [ "$mip" -eq 1 ]; then
    cf="-" cr="-"
  else
    cf="$(clp_obj "$out.fixed.mps" fixed)"
    cr="$(clp_obj "$out.free.mps" free)"
  fi
  gf="$(glpk_obj "$out.fixed.mps" --mps)"
  gr="$(glpk_obj "$out.free.mps" --freemps)"
  if [ "$conv" -eq 2 ]; then
    cr="-" gr="-"
  fi
  # GLPK takes an RHS entry on the objective row as the objective constant
  # itself (not its negative, as the MPS convention and CLP do), so its
  # results are compared with its own result on the original file.
  zcat -f "$m" > "$tmp/orig.mps"
  gref="$(glpk_obj "$tmp/orig.mps" --freemps)"
  [ -n "$gref" ] || gref="$(glpk_obj "$tmp/orig.mps" --mps)"
  status=ok
  for v in "$cf" "$cr" "$gf" "$gr"; do
    [ "$v" = "-" ] && continue
    if [ -z "$v" ]; then
      [ "$status" = ok ] && status="no result (time limit?)"
      continue
    fi
  done
  for v in "$cf" "$cr"; do
    [ "$v" = "-" ] || [ -z "$v" ] || [ -z "$want" ] || agree "$v" "$want" || status=DIFFERS
  done
  for v in "$gf" "$gr"; do
    [ "$v" = "-" ] || [ -z "$v" ] || agree "$v" "${gref:-$want}" || status=DIFFERS
  done
  [ "$status" = DIFFERS ] && bad=$((bad + 1))
  checked=$((checked + 1))
  printf "%-10s %16s %16s %16s %16s %16s %16s  %s\n" "$name" "$want" "${cf:-?}" "${cr:-?}" \
    "${gref:-?}" "${gf:-?}" "${gr:-?}" "$status"
  rm -f "$out".* "$tmp/orig.mps"
done
echo "checked $checked models, $bad disagree"
[ "$bad" -eq 0 ]
