#!/bin/bash
# Runs a benchmark that takes "--sqlite-first" in rounds: the engine's side
# first in odd rounds, sqlite3's in even ones, with the machine's load
# (uptime) before each round.
#
#   bench/run-alternated.sh ROUNDS PROGRAM [ARGUMENTS...]
set -eu
rounds=$1
shift
for ((round = 1; round <= rounds; round++)); do
    if ((round % 2)); then
        echo "== round $round, the engine first; $(uptime)"
        "$@"
    else
        echo "== round $round, sqlite3 first; $(uptime)"
        "$@" --sqlite-first
    fi
done
