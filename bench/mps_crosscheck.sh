#!/usr/bin/env bash
# Cross-check of the MPS writer: every model is read with ZQreadMPSFile and
# written with ZQwriteMPSFile in the fixed and the free layout, and each
# written file is read and solved by four other solvers: clp and cbc
# (Debian's coinor-clp, coinor-cbc), glpsol (glpk-utils) and HiGHS
# (/work/shared/tools/highs/highs, or $HIGHS). Each peer also solves the
# original file, and its result on every written file must agree with its
# own result on the original (1e-5 relative, --tol); a peer's result on the
# original that misses the published optimum is marked "(off)".
#   bench/mps_crosscheck.sh [--miplib] [--no-netlib] [--timeout SEC] [--jobs N]
#                           [--tol REL] [BUILD_DIR] [MODEL ...]
# MODEL names a netlib or miplib3 model (afiro, p0033) or a file; without
# models every netlib model is checked, and with --miplib every miplib3 one
# too (--no-netlib leaves the netlib models out). On MIPs,
# cbc and HiGHS solve the MIP; clp and glpsol (--nomip) solve its LP
# relaxation, and HiGHS's model summary line (rows, columns, nonzeros,
# integer and binary counts) must also be the original's. A solve that ends
# at the time limit (default 60 s a solve) counts as "time limit", not as
# a disagreement. Models run N at a time (default 4). Exit status 1 when
# any written file disagrees or cannot be read.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data="$root/../shared/data"
[ -d "$data" ] || data=/work/shared/data
highs="${HIGHS:-/work/shared/tools/highs/highs}"
# The tolerance: CLP and CBC convert number texts with a conversion of
# their own, which is not correctly rounded, so the same double written as
# -0.000625 or as -6.250000E-4 reads as two neighbouring doubles; pilot87,
# badly conditioned, then moves 1.1e-6 relative.
miplib=0 netlib=1 limit=60 jobs=4 tol=1e-5
while [ $# -gt 0 ]; do
  case "$1" in
    --miplib) miplib=1; shift ;;
    --no-netlib) netlib=0; shift ;;
    --timeout) limit="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --tol) tol="$2"; shift 2 ;;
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
for tool in clp cbc glpsol; do
  command -v "$tool" >/dev/null 2>&1 && continue
  case "$tool" in clp) pkg=coinor-clp ;; cbc) pkg=coinor-cbc ;; *) pkg=glpk-utils ;; esac
  echo "mps_crosscheck.sh: installing $pkg ..." >&2
  if [ "$(id -u)" = 0 ]; then apt-get install -y -qq "$pkg" >&2; else sudo apt-get install -y -qq "$pkg" >&2; fi
  command -v "$tool" >/dev/null 2>&1 || { echo "mps_crosscheck.sh: $tool is not available" >&2; exit 1; }
done
[ -x "$highs" ] || { echo "mps_crosscheck.sh: no HiGHS binary at $highs (set HIGHS)" >&2; exit 1; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export lib limit highs tmp data tol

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

# Runs a peer with a wall-clock limit of the time limit and half a minute
# (the peers' own limits count processor time, and other jobs share the
# machine); a peer stopped by it ends its output with "TIMED OUT".
limited() {
  timeout "$((limit + 30))" "$@" 2>&1
  [ $? -eq 124 ] && echo "TIMED OUT"
  return 0
}
# Each peer prints its optimum, "TL" when it stopped at the time limit, or
# nothing when it could not read or solve the file. Args: file, layout
# (orig, fixed or free), 1 for a MIP.
clp_obj() {
  limited clp "$1" -sec "$limit" -solve |
    awk '/^Optimal objective/ { print $3; exit } /^Stopped objective|^TIMED OUT/ { print "TL"; exit }'
}
cbc_obj() {
  if [ "$3" = 1 ]; then
    limited cbc "$1" -sec "$limit" -threads 1 -solve |
      awk '/^Result - Optimal solution found/ { opt = 1 }
        /^Result - Stopped on time|^TIMED OUT/ { tl = 1 } /^Objective value:/ { v = $3 }
        END { if (opt) print v; else if (tl) print "TL" }'
  else
    limited cbc "$1" -sec "$limit" -primalS |
      awk '/^Optimal objective/ { print $3; exit }
        /^Stopped objective|^TIMED OUT/ { print "TL"; exit }'
  fi
}
glpk_obj() {
  local fmt=--freemps res="$tmp/glpk.$$.$RANDOM.txt" extra=()
  [ "$2" = fixed ] && fmt=--mps
  [ "$3" = 1 ] && extra=(--nomip)
  local rc
  if [ "$2" = orig ]; then
    # The original file: free layout first, then fixed.
    timeout "$((limit + 30))" glpsol --freemps "$1" --tmlim "$limit" "${extra[@]}" -o "$res" \
      >/dev/null 2>&1 ||
      timeout "$((limit + 30))" glpsol --mps "$1" --tmlim "$limit" "${extra[@]}" -o "$res" \
        >/dev/null 2>&1
    rc=$?
  else
    timeout "$((limit + 30))" glpsol "$fmt" "$1" --tmlim "$limit" "${extra[@]}" -o "$res" \
      >/dev/null 2>&1
    rc=$?
  fi
  [ "$rc" -eq 124 ] && { echo TL; rm -f "$res"; return 0; }
  [ -f "$res" ] || return 0
  awk '/^Status:/ { st = $2 } /^Objective:/ { v = $4 }
    END { if (st ~ /OPTIMAL/) print v; else if (st ~ /UNDEFINED|FEASIBLE/) print "TL" }' "$res"
  rm -f "$res"
}
highs_obj() {
  # LPs end with "Model status : Optimal" and "Objective value : V"; MIPs
  # with "Status Optimal" and "Primal bound V".
  (cd "$tmp" && limited "$highs" --time_limit "$limit" --threads 1 --parallel off "$1") |
    awk '/^Model status/ || /^ *Status  / { st = $0 } /^TIMED OUT/ { st = "time limit" }
      /^Objective value/ { v = $4 } /^ *Primal bound/ { pb = $3 }
      END { if (st ~ /Optimal/) print (v != "" ? v : pb); else if (st ~ /[Tt]ime limit/) print "TL" }'
}
# HiGHS's model summary: "MIP name has R rows; C cols; N nonzeros; I integer
# variables (B binary)" without the name.
highs_summary() {
  (cd "$tmp" && timeout 60 "$highs" --time_limit 0 "$1" 2>&1) |
    awk '/ has [0-9]+ rows/ { $2 = ""; print; exit }'
}
# Two optima agree within the relative tolerance `tol`.
agree() {
  awk -v a="$1" -v b="$2" -v t="$tol" 'BEGIN { if (a == "" || b == "") exit 1;
    d = a - b; if (d < 0) d = -d; s = b < 0 ? -b : b; if (s < 1) s = 1;
    exit !(d <= t * s) }'
}
export -f limited convert clp_obj cbc_obj glpk_obj highs_obj highs_summary agree

# One model: prints "name mip optimum peer:orig/fixed/free ... verdict".
check_model() {
  local m="$1" want="$2" name mip=0 out conv
  name="$(basename "$m")"
  name="${name%%.*}"
  [[ "$m" == */miplib3/* ]] && mip=1
  out="$tmp/$name"
  convert "$m" "$out"
  conv=$?
  if [ "$conv" -eq 1 ]; then
    echo "$name $mip $want - READ_OR_WRITE_FAILED"
    return
  fi
  zcat -f "$m" > "$out.orig.mps"
  local verdict=ok cells="" peer lay v ref
  for peer in clp cbc glpk highs; do
    local vals=()
    for lay in orig fixed free; do
      if [ "$lay" = free ] && [ "$conv" -eq 2 ]; then
        vals+=("-")
        continue
      fi
      v="$("${peer}_obj" "$out.$lay.mps" "$lay" "$mip")"
      vals+=("${v:-?}")
    done
    ref="${vals[0]}"
    for v in "${vals[1]}" "${vals[2]}"; do
      [ "$v" = "-" ] && continue
      # "?" on the original too: the peer solves none of them, which says
      # nothing about the written files.
      if [ "$v" = "?" ] && [ "$ref" != "?" ] && [ "$ref" != TL ]; then
        verdict=DIFFERS
      elif [ "$v" = TL ] || [ "$v" = "?" ] || [ "$ref" = TL ] || [ "$ref" = "?" ]; then
        [ "$verdict" = ok ] && verdict="time limit"
      elif ! agree "$v" "$ref"; then
        verdict=DIFFERS
      fi
    done
    cells+=" $peer:${vals[0]}/${vals[1]}/${vals[2]}"
    # Peers that solve the model itself (not a relaxation) are also held
    # against the published optimum on the original; a miss is the peer's.
    if [ "$mip" -eq 0 ] || [ "$peer" = cbc ] || [ "$peer" = highs ]; then
      if [ -n "$want" ] && [ "$ref" != TL ] && [ "$ref" != "?" ] && ! agree "$ref" "$want"; then
        cells+="(off)"
      fi
    fi
  done
  if [ "$mip" -eq 1 ]; then
    local s0 s1 s2
    s0="$(highs_summary "$out.orig.mps")"
    s1="$(highs_summary "$out.fixed.mps")"
    s2="$s0"
    [ "$conv" -eq 2 ] || s2="$(highs_summary "$out.free.mps")"
    if [ "$s0" != "$s1" ] || [ "$s0" != "$s2" ]; then
      verdict=DIFFERS
      cells+=" summary:[$s0]/[$s1]/[$s2]"
    fi
  fi
  rm -f "$out".*
  echo "$name $mip ${want:--}$cells $verdict"
}
export -f check_model

declare -A optimum
while read -r name _ _ _ opt; do optimum[$name]=$opt; done < <(tail -n +2 "$data/netlib/optima.tsv")
while read -r name opt _; do optimum[$name]=$opt; done < <(tail -n +2 "$data/miplib3/optima.tsv")

models=("$@")
if [ ${#models[@]} -eq 0 ]; then
  if [ "$netlib" -eq 1 ]; then
    for f in "$data"/netlib/*.mps.gz; do models+=("$f"); done
  fi
  if [ "$miplib" -eq 1 ]; then
    for f in "$data"/miplib3/*.mps.gz; do models+=("$f"); done
  fi
fi
list="$tmp/list"
: > "$list"
for m in "${models[@]}"; do
  if [ ! -f "$m" ]; then
    for d in netlib miplib3; do
      [ -f "$data/$d/$m.mps.gz" ] && m="$data/$d/$m.mps.gz" && break
    done
  fi
  n="$(basename "$m")"
  n="${n%%.*}"
  printf '%s\t%s\n' "$m" "${optimum[$n]:-}" >> "$list"
done

start=$SECONDS
results="$tmp/results"
# One line a model, in the order they finish.
tr '\t' '\n' < "$list" | xargs -d '\n' -n 2 -P "$jobs" bash -c 'check_model "$1" "$2"' _ > "$results"
sort "$results" | awk -v secs="$((SECONDS - start))" '
  { n++; v = $NF; if ($NF == "limit") v = "time limit";
    if (v == "ok") ok++; else if (v == "time limit") tl++; else bad++;
    line = $1; for (i = 3; i <= NF; i++) line = line " " $i; print line }
  END { printf "models %d: %d agree, %d stopped at the time limit somewhere, %d disagree (%d s)\n",
        n, ok, tl, bad, secs }'
! grep -qE 'DIFFERS|FAILED' "$results"
