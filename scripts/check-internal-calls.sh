#!/usr/bin/env bash
# Internal code reads parameters and information items through the internal
# accessors (model_get_*_param, model_get_info, env_get_*_param), never
# through the exported getters, which are thin wrappers over them. Fails on
# a call to an exported getter from src/ outside the wrappers themselves.
#   scripts/check-internal-calls.sh SOURCE_ROOT
set -euo pipefail
root="$1"
# Folders still being converted (see docs/design-notes.md, "Internal
# accessors"); drop an entry once its files call the accessors.
pending='^$'
getters='ZQgetModelIntParameter|ZQgetModelDouParameter|ZQgetModelParameter|ZQgetInfo|ZQgetEnvIntParameter|ZQgetEnvDouParameter|ZQgetEnvParameter'
found=$(cd "$root" && grep -rnE "\b($getters)\(" src | grep -v 'ZQ_API' | grep -vE "$pending" || true)
if [ -n "$found" ]; then
  echo "exported getters called inside the library (use the internal accessors):"
  echo "$found" | sed 's/^/  /'
  exit 1
fi
echo "internal accessor use checked"
