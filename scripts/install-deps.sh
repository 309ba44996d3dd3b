#!/usr/bin/env bash
# Installs the Debian packages listed in debian-packages.txt that are missing,
# and generates the locales the tests use.
# Idempotent; runs as root or through sudo; never asks anything.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -v '^\s*#' "$here/debian-packages.txt" | sed '/^\s*$/d')
# One query for all of them (one per package costs seconds at every make run).
declare -A installed=()
while read -r name state; do
  if [ "$state" = "installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for p in "${wanted[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then missing+=("$p"); fi
done
as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo -E); fi
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Number tests run under a comma-decimal locale as well: de_DE.UTF-8 is
# enabled in /etc/locale.gen (so that later runs of locale-gen keep it) and
# generated, unless the system has it already.
if ! locale -a 2>/dev/null | grep -qixE 'de_DE\.utf-?8'; then
  echo "Generating the locale de_DE.UTF-8"
  if grep -qE '^#[[:space:]]*de_DE\.UTF-8[[:space:]]+UTF-8' /etc/locale.gen 2>/dev/null; then
    "${as_root[@]}" sed -i -E 's/^#[[:space:]]*(de_DE\.UTF-8[[:space:]]+UTF-8)/\1/' /etc/locale.gen
  elif ! grep -qE '^de_DE\.UTF-8[[:space:]]+UTF-8' /etc/locale.gen 2>/dev/null; then
    echo "de_DE.UTF-8 UTF-8" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${as_root[@]}" locale-gen
fi
