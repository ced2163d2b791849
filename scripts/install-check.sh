#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and builds the C host
# example against it the way a host would: with pkg-config, then with the
# CMake package; both programs must run and find the optimum.
#   scripts/install-check.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: install-check.sh BUILD_DIR}
root="$(cd "$(dirname "$0")/.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig:$work/prefix/lib/$(gcc -print-multiarch 2>/dev/null)/pkgconfig"

# pkg-config, with the run path the README shows.
cc -std=c99 -Wall -Wextra -pedantic -Werror "$root/examples/host_example.c" \
  $(pkg-config --cflags --libs tarvo64) -Wl,-rpath,"$(pkg-config --variable=libdir tarvo64)" -lm \
  -o "$work/host_pc"
(cd "$work" && ./host_pc >/dev/null)

# find_package(tarvo).
mkdir -p "$work/cmake-host"
cat >"$work/cmake-host/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(host C)
find_package(tarvo 14 REQUIRED)
add_executable(host_cmake "$root/examples/host_example.c")
target_link_libraries(host_cmake PRIVATE tarvo::tarvo64 m)
CMAKE
cmake -S "$work/cmake-host" -B "$work/cmake-host/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
  >/dev/null
cmake --build "$work/cmake-host/build" >/dev/null
(cd "$work" && ./cmake-host/build/host_cmake >/dev/null)

# The installed host program finds its library through its run path.
"$work/prefix/bin/tarvo_solve" "$root/examples/production.mps" >/dev/null
echo "install-check: pkg-config and CMake hosts built against $work/prefix and ran"
