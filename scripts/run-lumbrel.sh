#!/usr/bin/env bash
# Starts lumbrel from a build folder on its embedded default database.
set -euo pipefail
build=${1:?build folder}
data=${LUMBREL_DIRECTORY:-${XDG_DATA_HOME:-$HOME/.local/share}/lumbrel}
mkdir -p "$data"
if [ ! -f "$data/lumbrel.fdb" ] && [ -f "$build/bin/lumbrel.fdb" ]; then
  cp "$build/bin/lumbrel.fdb" "$data/lumbrel.fdb"
fi
export LUMBREL_DIRECTORY="$data"
export FIREBIRD_LOCK=${FIREBIRD_LOCK:-$data/firebird-lock}
mkdir -p "$FIREBIRD_LOCK"
exec "$build/bin/lumbrel"
