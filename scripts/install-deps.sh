#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent:
# only packages that are not installed yet are fetched.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  zlib1g-dev liblapack-dev libblas-dev libarpack2-dev libsuitesparse-dev libmetis-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  liblua5.1-0-dev coinor-libipopt-dev libmuparser-dev
  clang libclang-rt-dev libtsan2 libomp-dev
  gfortran python3
  coinor-libbonmin-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
