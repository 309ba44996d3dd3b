#!/usr/bin/env bash
# Starts lumbrel from a build folder.  On this machine it uses the embedded
# engine and copies the shipped database into LUMBREL_DIRECTORY on the first
# start; a LUMBREL_DIRECTORY that names a Firebird server ("host:/folder",
# "host/port:/folder") is used as it is, and nothing is copied or made here.
set -euo pipefail
build=${1:?build folder}
local_data=${XDG_DATA_HOME:-$HOME/.local/share}/lumbrel
data=${LUMBREL_DIRECTORY:-$local_data}
# Read as the database client reads a name: a ":" that does not start it
# ends the server's part.
if [[ "$data" == ?*:* ]]; then
  export FIREBIRD_LOCK=${FIREBIRD_LOCK:-$local_data/firebird-lock}
else
  mkdir -p "$data"
  if [ ! -f "$data/lumbrel.fdb" ] && [ -f "$build/bin/lumbrel.fdb" ]; then
    cp "$build/bin/lumbrel.fdb" "$data/lumbrel.fdb"
  fi
  export FIREBIRD_LOCK=${FIREBIRD_LOCK:-$data/firebird-lock}
fi
export LUMBREL_DIRECTORY="$data"
mkdir -p "$FIREBIRD_LOCK"
exec "$build/bin/lumbrel"
