#!/bin/sh
# Times the linearized random models with our MIP solve and, when the cbc
# program is installed (Debian package coinor-cbc), with cbc on the same MPS
# files. Usage: bench/linearize_random.sh BUILD_DIR [COUNT]
set -eu
build=${1:?build directory}
count=${2:-300}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
start=$(date +%s.%N)
"$build/bench/linearize_random" --count "$count" --mps "$dir"
end=$(date +%s.%N)
echo "tarvo: $(echo "$end - $start" | bc) s including enumeration and writing"
if command -v cbc >/dev/null 2>&1; then
  start=$(date +%s.%N)
  for f in "$dir"/*.mps; do cbc "$f" solve quit >/dev/null 2>&1 || echo "cbc failed on $f"; done
  end=$(date +%s.%N)
  echo "cbc: $(echo "$end - $start" | bc) s for the MIP solves"
else
  echo "cbc not installed: no side-by-side time"
fi
