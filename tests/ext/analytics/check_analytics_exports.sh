#!/usr/bin/env bash
# Checks the analytics names in the export table of the shared library: the
# wrappers of the table are exported, exactly those among the names of the
# analytics families, and no relay stub (ZV*, XQV*) is.
#   check_analytics_exports.sh LIBRARY TABLE
set -euo pipefail
lib="$1"; table="$2"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
nm -D --defined-only "$lib" | awk '{print $3}' | sort -u > "$tmp/exported"
grep -v '^\s*#' "$table" | awk 'NF == 6 && $3 != "-" {print $3}' | sort -u > "$tmp/wrappers"
# Every exported name with a prefix of the analytics families.
grep -E '^ZQmelvu[A-Za-z]|^ZQ(sim|strategy|pstat|asset|label|field|table|param|prop|trans|rand|regr|ann|spline|ga)[A-Z]' \
  "$tmp/exported" > "$tmp/family" || true
status=0
if [ "$(wc -l < "$tmp/wrappers")" -ne 998 ]; then echo "table lists $(wc -l < "$tmp/wrappers") wrappers, not 998"; status=1; fi
missing=$(comm -23 "$tmp/wrappers" "$tmp/exported")
[ -z "$missing" ] || { echo "wrappers not exported:"; echo "$missing" | sed 's/^/  /'; status=1; }
extra=$(comm -13 "$tmp/wrappers" "$tmp/family")
[ -z "$extra" ] || { echo "exported analytics names that are no wrapper:"; echo "$extra" | sed 's/^/  /'; status=1; }
stubs=$(grep -E '^(ZV|XQV)' "$tmp/exported" || true)
[ -z "$stubs" ] || { echo "relay stubs exported:"; echo "$stubs" | sed 's/^/  /'; status=1; }
for name in ZQmelvuFindCandleTypes ZQmelvumathOpRawData ZQtableHTcut; do
  grep -qx "$name" "$tmp/exported" || { echo "$name not exported"; status=1; }
done
for name in ZQmelvuCalcZigZag ZQsimPStat ZQfieldCopy ZQmelvuCalcLowestValue ZQsimRunOptim; do
  if grep -qx "$name" "$tmp/exported"; then echo "$name exported"; status=1; fi
done
[ $status -eq 0 ] && echo "analytics exports checked: $(wc -l < "$tmp/wrappers") wrappers"
exit $status
