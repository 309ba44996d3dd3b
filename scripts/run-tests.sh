#!/usr/bin/env bash
# Runs every test of a build folder under a virtual display, with a private
# Firebird lock folder, in the C.UTF-8 locale and UTC.
set -euo pipefail
build=${1:?build folder}
jobs=${2:-$(nproc)}
work=$(mktemp -d /tmp/suite-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export FIREBIRD_LOCK="$work/firebird-lock"
export SUITE_TEST_TMP="$work"
mkdir -p "$FIREBIRD_LOCK"
cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs" --timeout 1200
