#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the door
# needs. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  cmake gcc g++ make ninja-build pkg-config
  python3
  libgtest-dev libgmock-dev
  libvterm-dev
  ansilove
  clang libclang-rt-14-dev
  g++-multilib dosbox
  g++-mingw-w64-x86-64-posix wine wine64
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
