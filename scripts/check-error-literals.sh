#!/usr/bin/env bash
# Keeps literal error codes out of the MIP code: an error code that is
# returned, stored, compared or used as a case label is written with its
# ZQERR_* name (include/tarvo/errors.h), never as a bare 20xx number. Fails on
# such a literal in src/mip outside comments and strings. Numbers of that
# size that are not error codes (sizes, limits, bit masks) are not in those
# positions, or are named in an enum or constexpr definition, which the
# check accepts.
#   scripts/check-error-literals.sh SOURCE_ROOT
set -euo pipefail
root="$1"

# A 20xx integer literal (not part of a longer number or a double) right
# after return, ?, a comparison, an assignment or case; or as the last arm
# of a conditional expression that ends the statement.
code='20[0-9]{2}(?![0-9.eExX])'
pattern="(\\breturn\\s*\\(?|\\?|==|!=|>=|[^=!<>]=|\\bcase)\\s*-?${code}|:\\s*${code}\\s*;"
# Definitions that name such a number: enumerators and constexpr constants.
named='\s*([A-Z][A-Z0-9_]*\s*=|(static\s+)?constexpr\s+[\w:]+\s+\w+\s*=)'

found=$(cd "$root" && find src/mip -name '*.cpp' -o -name '*.h' | sort | while read -r f; do
  # Strip strings, then line comments and one-line block comments.
  sed -E 's/"([^"\\]|\\.)*"/""/g; s#//.*$##; s#/\*.*\*/##g' "$f" |
    grep -nP "$pattern" | grep -vP "^[0-9]+:$named" | sed "s#^#$f:#" || true
done)
if [ -n "$found" ]; then
  echo "literal error codes in src/mip (use the ZQERR_* names):"
  echo "$found" | sed 's/^/  /'
  exit 1
fi
echo "error-code literals checked"
