#!/usr/bin/env bash
# Installs the Debian packages the door needs. Safe to run again: it installs
# only what is missing, and waits (up to lock_wait seconds) for any other apt
# or dpkg job on the machine to finish rather than fail beside it.
#
#   setup.sh         everything that building, running and testing the door
#                    needs (the tests, the packages, the DOS, Windows and ARM
#                    doors)
#   setup.sh --door  only what building and running the door itself needs
#                    (its manual pages too)
#   setup.sh --package  what scripts/package.sh needs to build every package
#
# scripts/test.sh runs it once and exports KORVANE_SETUP_DONE=1 to the steps
# it runs; with that set, it does nothing.
set -euo pipefail
[ "${KORVANE_SETUP_DONE:-}" != 1 ] || exit 0

door_packages=(cmake g++ ninja-build scdoc)
# scripts/package.sh: every door's compilers, and qemu to run the ARM builds'
# own tools.
package_packages=(
  "${door_packages[@]}" libc6-dev-i386
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user
)
packages=(
  "${door_packages[@]}" gcc make pkg-config
  python3 tmux
  libgtest-dev libgmock-dev
  libvterm-dev
  ansilove
  scdoc mandoc man-db lintian
  clang libclang-rt-14-dev
  # The DOS door's 16-bit code reads glibc's 32-bit headers. (Debian's
  # g++-multilib would bring them too, but it cannot be installed beside the
  # ARM cross compilers.)
  libc6-dev-i386 dosbox nasm
  g++-mingw-w64-x86-64-posix wine wine64
  # The 32-bit Windows door, and 32-bit Wine to run it in a 32-bit prefix.
  g++-mingw-w64-i686-posix wine32:i386
  # The ARM Linux doors, and qemu to run their programs.
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user
)
case ${1:-} in
  --door) packages=("${door_packages[@]}") ;;
  --package) packages=("${package_packages[@]}") ;;
esac

# A package counts once it is unpacked and configured, whether or not dpkg
# has yet run the triggers it set off or awaits (man-db's, for one: another
# job's may still be pending).
installed() {
  local error status
  read -r _ error status < <(dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null) || return 1
  [ "$error" = ok ] || return 1
  case $status in
    installed | triggers-pending | triggers-awaited) return 0 ;;
    *) return 1 ;;
  esac
}

missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
lock_wait=300

# Runs apt-get with its arguments, waiting for another job's lock: apt-get
# waits for dpkg's own locks itself (DPkg::Lock::Timeout), but not for the
# package lists' or the download cache's, so a run that fails on one of those
# is tried again until lock_wait seconds have gone by.
apt_get() {
  local started=$SECONDS log
  log=$(mktemp)
  while true; do
    if DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>"$log"; then
      cat "$log" >&2
      rm -f "$log"
      return 0
    fi
    if ! grep -qE 'Could not get lock|Unable to lock' "$log" || [ $((SECONDS - started)) -ge "$lock_wait" ]; then
      cat "$log" >&2
      rm -f "$log"
      return 1
    fi
    echo "Waiting for another apt job: $(grep -m1 -E 'Could not get lock' "$log" || true)" >&2
    sleep 5
  done
}

echo "Installing: ${missing[*]}"
# A package of another architecture (wine32:i386) needs dpkg to know that
# architecture before the package lists are read.
for package in "${missing[@]}"; do
  architecture=${package#*:}
  [ "$architecture" != "$package" ] || continue
  [ "$architecture" = "$(dpkg --print-architecture)" ] ||
    dpkg --print-foreign-architectures | grep -qx "$architecture" ||
    "${sudo[@]}" dpkg --add-architecture "$architecture"
done
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
