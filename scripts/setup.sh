#!/usr/bin/env bash
# Installs the Debian packages the door needs. Safe to run again: it installs
# only what is missing.
#
#   setup.sh         everything that building, running and testing the door
#                    needs (the tests, the packages, the DOS and Windows doors)
#   setup.sh --door  only what building and running the door itself needs
set -euo pipefail

door_packages=(cmake g++ ninja-build)
packages=(
  "${door_packages[@]}" gcc make pkg-config
  python3
  libgtest-dev libgmock-dev
  libvterm-dev
  ansilove
  scdoc mandoc man-db lintian
  clang libclang-rt-14-dev
  g++-multilib dosbox
  g++-mingw-w64-x86-64-posix wine wine64
)
if [ "${1:-}" = --door ]; then
  packages=("${door_packages[@]}")
fi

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
