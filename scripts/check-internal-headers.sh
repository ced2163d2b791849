#!/usr/bin/env bash
# Keeps the search's internal header internal: bnb_internal.h is shared by
# the files of src/mip/bnb/ only; the cut separators, tree rules, pump,
# sub-MIP heuristics and other neighbours include bnb_services.h (and read
# the search through search_view.h). Fails on an include of bnb_internal.h
# from any other folder of src/.
#   scripts/check-internal-headers.sh SOURCE_ROOT
set -euo pipefail
root="$1"
found=$(cd "$root" && grep -rln --include='*.cpp' --include='*.h' \
  '#include "mip/bnb/bnb_internal.h"' src | grep -v '^src/mip/bnb/' || true)
if [ -n "$found" ]; then
  echo "bnb_internal.h included outside src/mip/bnb/ (use mip/bnb/bnb_services.h):"
  echo "$found"
  exit 1
fi
echo "bnb_internal.h: included only inside src/mip/bnb/"
