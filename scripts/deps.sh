#!/usr/bin/env bash
# Installs the Debian packages that building and running Orvella need
# (scripts/packages-program.txt), and with --tests also those that its tests,
# benchmarks and checks need (scripts/packages-test.txt), when any is
# missing. Uses sudo only when not run as root.
#   deps.sh [--tests]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here/packages-program.txt")
case "${1:-}" in
  "") ;;
  --tests) lists+=("$here/packages-test.txt") ;;
  *) echo "usage: deps.sh [--tests]" >&2; exit 2 ;;
esac

packages=()
for list in "${lists[@]}"; do
  # shellcheck disable=SC2207  # one package name a word
  packages+=($(sed 's/#.*//' "$list"))
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
