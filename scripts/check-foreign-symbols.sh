#!/usr/bin/env bash
# The libraries the library opens by name at run time (Ipopt, the external
# MIP/LP solvers, an older release of this library, Lua, the expression
# library) must never be linked:
# their symbols may not appear in the dynamic symbol table, defined or not,
# and neither may the relays through which the library reaches them.
#   scripts/check-foreign-symbols.sh LIBRARY
set -euo pipefail
lib="$1"
found=$(nm -D "$lib" | awk '{print $NF}' \
  | grep -E '^(GRB|Ipopt|lua_|luaL_|luaopen_|mup|CreateIpoptProblem|FreeIpoptProblem|AddIpopt|OpenIpopt|SetIpopt|SetIntermediateCallback)|Relay' \
  || true)
if [ -n "$found" ]; then
  echo "foreign symbols in the dynamic table:"; echo "$found" | sed 's/^/  /'
  exit 1
fi
echo "no foreign run-time symbols"
