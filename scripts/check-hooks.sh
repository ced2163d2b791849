#!/usr/bin/env bash
# Checks how subsystems are wired together inside the library:
#  1. no object of the static archive holds an undefined weak reference (a
#     call that silently becomes a no-op when its owner is missing);
#  2. no source under src/ declares a weak symbol or a static-constructor
#     registration (attribute, pragma or `(install(), true)` idiom);
#  3. every slot of the subsystem hook table still waits for an owner: when
#     the archive defines the owner a slot names, the slot must be filled or
#     the call made direct.
#   scripts/check-hooks.sh ARCHIVE SOURCE_ROOT
set -euo pipefail
archive="$1"; root="$2"
status=0

# Names reserved to the toolchain (__cxa_pure_virtual in sanitizer builds,
# _ITM_* of transactional memory) are not ours.
weak=$(nm -A "$archive" 2>/dev/null | awk '$(NF-1) ~ /^[wv]$/ && $NF !~ /^(__|_ITM_)/ {print}' || true)
if [ -n "$weak" ]; then
  echo "undefined weak references in the library:"; echo "$weak" | sed 's/^/  /'
  status=1
fi

pattern='__attribute__\s*\(\(\s*(weak|weakref|constructor)|\[\[gnu::(weak|constructor)|#\s*pragma\s+weak|=\s*\(\s*\w*(install|register)\w*\([^)]*\)\s*,\s*true\s*\)'
src=$(grep -rnP "$pattern" "$root/src" || true)
if [ -n "$src" ]; then
  echo "weak symbols or static-constructor registrations in the sources:"
  echo "$src" | sed 's/^/  /'
  status=1
fi

defined=$(nm --defined-only "$archive" 2>/dev/null | awk '$2 ~ /^[TW]$/ {print $3}' | sort -u)
for owner in $(grep -oP 'owner: \K\w+' "$root/src/env/subsystem_hooks.h"); do
  if grep -qE "^(${owner}|_Z${#owner}${owner}.*)$" <<<"$defined"; then
    echo "hook slot owner ${owner} is built: fill its slot in subsystem_hooks_install or call it directly"
    status=1
  fi
done

[ $status -eq 0 ] && echo "hook wiring checked"
exit $status
