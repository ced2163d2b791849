#!/usr/bin/env bash
# Seconds to the first and to the best incumbent on every miplib3 model, from
# the MIP callback's time stamps (bench/mip_incumbent_times), with the
# branches and the heuristic time of each solve. JOBS models run at a time
# (default 1). LIBDIR selects the library (default the build tree's), so two
# builds can be run side by side under the same load.
#   bench/miplib_incumbents.sh [DATA_DIR] [PER_MODEL_LIMIT_SECONDS]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data="${1:-$root/../shared/data/miplib3}"
limit="${2:-60}"
lib="${LIBDIR:-$root/build}"
tool="${TOOL:-$root/build/bench/mip_incumbent_times}"
if [ ! -x "$tool" ]; then
  tool="$(mktemp -d)/mip_incumbent_times"
  cc -O2 -I "$root/include" "$root/bench/mip_incumbent_times.c" -L "$lib" -l:libtarvo64.so.14 \
     -o "$tool" || exit 1
fi
export OMP_NUM_THREADS=1 LD_LIBRARY_PATH="$lib" TOOL_BIN="$tool" LIMIT="$limit"
ls "$data"/*.mps.gz | xargs -P "${JOBS:-1}" -I{} bash -c \
  'printf "%-10s %s\n" "$(basename {} .mps.gz)" "$(timeout $((LIMIT + 40)) "$TOOL_BIN" {} "$LIMIT")"' | sort
