#!/usr/bin/env bash
# Solves a model file with the tarvo_solve host program, building it first
# when it is missing or older than the sources.
#   ./solve.sh [options] MODEL      (./solve.sh --help for the options)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$root/build"
exe="$build/tools/tarvo_solve"

stale() {
  [ -x "$exe" ] || return 0
  [ -n "$(find "$root/src" "$root/include" "$root/tools" "$root/CMakeLists.txt" \
            -newer "$exe" -type f -print -quit 2>/dev/null)" ]
}

if stale; then
  echo "solve.sh: building tarvo_solve in $build ..." >&2
  if [ ! -f "$build/build.ninja" ]; then
    "$root/scripts/install-deps.sh" >&2
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
  fi
  cmake --build "$build" --target tarvo_solve -j "${TARVO_JOBS:-$(nproc 2>/dev/null || echo 4)}" >&2
fi
exec "$exe" "$@"
