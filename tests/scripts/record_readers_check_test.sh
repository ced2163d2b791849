#!/usr/bin/env bash
# The record_readers check on a copy of src/ with one change each: it fails on
# a cut or tree file that reaches the search record without being listed
# (directly, through a header, by a relative or an angle-bracket include), on
# a listed file that no longer reaches it and on a listed file that is gone,
# and passes on the tree as it is and on a file that includes only the view.
#   tests/scripts/record_readers_check_test.sh SOURCE_ROOT
set -uo pipefail
root="$1"
check="$root/scripts/check-record-readers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/src" "$work/src"

failed=0 passed=0
# expect NAME RC: runs the check on the copy and compares its exit code.
expect() {
  local name="$1" want="$2" got=0
  bash "$check" "$work" >"$work/out" 2>&1 || got=$?
  if [ "$got" = "$want" ]; then
    passed=$((passed + 1))
  else
    echo "FAIL $name: exit $got, expected $want"; sed 's/^/  /' "$work/out"
    failed=$((failed + 1))
  fi
}
new_file() { printf '%s\n' "$2" >"$work/src/$1"; }

expect "tree as it is" 0

cases=(
  # file | its include line | exit code
  'mip/cuts/zz_probe.cpp|#include "mip/bnb/bnbdata.h"|1'
  'mip/tree/zz_probe.cpp|  #  include "mip/bnb/bnb_internal.h"|1'
  'mip/cuts/zz_probe.cpp|#include "mip/bnb/bnb_services.h"|1'
  'mip/cuts/zz_probe.cpp|#include "../bnb/bnbdata.h"|1'
  'mip/tree/zz_probe.cpp|#include "./../../mip/bnb/bnbdata.h"|1'
  'mip/cuts/zz_probe.cpp|#include <mip/bnb/bnbdata.h>|1'
  'mip/cuts/zz_probe.cpp|#include "mip/bnb/search_view.h"|0'
  'mip/heur/zz_probe.cpp|#include "mip/bnb/bnbdata.h"|0'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file line rc <<<"$c"
  new_file "$file" "$line"
  expect "$file: $line" "$rc"
  rm -f "$work/src/$file"
done

# Through a header of the folder that carries the record.
new_file mip/cuts/zz_probe.h '#include "mip/bnb/bnbdata.h"'
new_file mip/cuts/zz_probe.cpp '#include "zz_probe.h"'
expect "through a header of the folder" 1
rm -f "$work/src/mip/cuts/zz_probe.h" "$work/src/mip/cuts/zz_probe.cpp"

# A listed file that no longer includes anything, and one that is gone.
listed="$work/src/mip/cuts/cut_cover.cpp"
cp "$listed" "$work/saved"
sed -i '/#[ \t]*include/d' "$listed"
expect "listed file without the record" 1
rm -f "$listed"
expect "listed file gone" 1
cp "$work/saved" "$listed"
expect "tree restored" 0

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
