#!/usr/bin/env bash
# Compares the dynamic symbols the library exports with the functions the
# public headers declare. Any difference either way is a failure.
set -euo pipefail
lib="$1"; incdir="$2"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
nm -D --defined-only "$lib" | awk '$2 ~ /^[TW]$/ {print $3}' | sort -u > "$tmp/exported"
# Declarations carry the export macro: ZQ_API <return type> name(
cat "$incdir"/tarvo.h "$incdir"/tarvo/*.h 2>/dev/null | grep -v '^[[:space:]]*#' \
  | perl -0777 -ne 'while (/\bZQ_API\b[^;(]*?([A-Za-z_]\w*)\s*\(/g) { print "$1\n" }' \
  | sort -u > "$tmp/declared"
status=0
if ! diff -q "$tmp/declared" "$tmp/exported" >/dev/null; then
  echo "declared but not exported:"; comm -23 "$tmp/declared" "$tmp/exported" | sed 's/^/  /'
  echo "exported but not declared:"; comm -13 "$tmp/declared" "$tmp/exported" | sed 's/^/  /'
  status=1
fi
echo "$(wc -l < "$tmp/exported") exported functions checked"
exit $status
