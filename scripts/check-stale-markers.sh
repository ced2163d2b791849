#!/usr/bin/env bash
# Keeps the "not built yet" comments of the MIP code true. A comment in
# src/mip that says a neighbour is not built, not part of the library or a
# stub names what it waits for:
#   missing: NAME   the entry of the missing owner; the check fails once the
#                   archive defines NAME (the owner is built: call it and
#                   drop or rewrite the comment);
#   stand-in: NAME  a neutral stand-in under the owner's own name, defined
#                   in the commented file; the check fails when that file
#                   no longer defines it.
# A marker comment without either tag fails too, so every such claim can be
# checked. Comment blocks (consecutive // lines) are read as one text.
#   scripts/check-stale-markers.sh ARCHIVE SOURCE_ROOT
set -euo pipefail
archive="$1"; root="$2"
status=0

defined=$(nm --defined-only "$archive" 2>/dev/null | awk '$2 ~ /^[TW]$/ {print $3}' | sort -u)
is_defined() { grep -qE "^($1|_Z${#1}$1.*)$" <<<"$defined"; }

# One line per marker comment: FILE:LINE<TAB>TAGS (tags as kind:NAME, space separated).
markers=$(cd "$root" && find src/mip -name '*.cpp' -o -name '*.h' | sort | xargs awk '
  function flush() {
    if (text != "" && tolower(text) ~ /not (yet )?built|not part of the library|not in the library|stub(s|bed)?([^a-z_]|$)/) {
      tags = ""; t = text
      while (match(t, /(missing|stand-in): [A-Za-z_][A-Za-z0-9_]*/)) {
        tags = tags " " substr(t, RSTART, RLENGTH); t = substr(t, RSTART + RLENGTH)
      }
      gsub(/: /, ":", tags)
      printf "%s:%d\t%s\n", file, start, tags
    }
    text = ""
  }
  FNR == 1 { flush(); file = FILENAME }
  /^[ \t]*\/\// { if (text == "") start = FNR; s = $0; sub(/^[ \t]*\/\/ ?/, "", s); text = text " " s; next }
  { flush() }
  /\/\// { start = FNR; s = $0; sub(/^.*\/\/ ?/, "", s); text = s; flush() }
  END { flush() }')

while IFS=$'\t' read -r where tags; do
  [ -n "$where" ] || continue
  file=${where%%:*}
  if [ -z "${tags// /}" ]; then
    echo "$where: a not-built comment names no \"missing: NAME\" or \"stand-in: NAME\""
    status=1
    continue
  fi
  for tag in $tags; do
    kind=${tag%%:*} name=${tag#*:}
    if [ "$kind" = missing ] && is_defined "$name"; then
      echo "$where: $name is built now: call it and rewrite the comment"
      status=1
    elif [ "$kind" = stand-in ] && ! grep -qE "^[A-Za-z_].*\b$name\(" "$root/$file"; then
      echo "$where: the stand-in $name is no longer defined here: rewrite the comment"
      status=1
    fi
  done
done <<<"$markers"

[ $status -eq 0 ] && echo "not-built markers checked"
exit $status
