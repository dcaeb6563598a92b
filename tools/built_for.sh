# Sourced by the package checks, which define fail MESSAGE:
#
#   built_for PROGRAM ARCHITECTURE
#
# Fails unless the ELF header of PROGRAM is the one a machine of the Debian
# ARCHITECTURE runs: its class, its machine and, for armhf, the hard-float
# calling convention. An arm64 program's segments are aligned for 64 KiB
# pages, so that kernels of 16 KiB or 64 KiB pages (the Raspberry Pi 5's)
# load it too.
built_for() {
  local program=$1 architecture=$2 header class machine
  header=$(readelf -hW "$program")
  case $architecture in
    amd64) class=ELF64 machine="Advanced Micro Devices X86-64" ;;
    i386) class=ELF32 machine="Intel 80386" ;;
    arm64) class=ELF64 machine=AArch64 ;;
    armhf) class=ELF32 machine=ARM ;;
    *) fail "no ELF header known for the architecture $architecture" ;;
  esac
  if ! grep -qE "^ *Class: *$class\$" <<<"$header" || ! grep -qE "^ *Machine: *$machine\$" <<<"$header"; then
    fail "$program is not an $architecture program: $(grep -E 'Class|Machine' <<<"$header" | tr -s ' \n' ' ')"
  fi
  if [ "$architecture" = armhf ] && ! grep -qE '^ *Flags:.*hard-float ABI' <<<"$header"; then
    fail "$program does not use armhf's hard-float calling convention: $(grep Flags <<<"$header")"
  fi
  [ "$architecture" = arm64 ] || return 0
  local segment
  while read -r segment; do
    [ $((${segment##* })) -ge 65536 ] || fail "$program has a segment aligned for smaller pages: $segment"
  done < <(readelf -lW "$program" | grep -E '^ *LOAD ')
}
