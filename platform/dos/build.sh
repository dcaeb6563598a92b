#!/usr/bin/env bash
# Builds KORVANE.EXE for DOS from the same logic sources as every other host:
# the files each logic folder adds to korvane_logic in its CMakeLists.txt,
# with the DOS host and startup, as freestanding real-mode code for a 386.
#   platform/dos/build.sh [output directory, default build-dos]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build-dos}
mkdir -p "$out/obj"

cxx=${CXX_DOS:-g++}
flags=(-std=c++20 -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -nostdlib
       -fno-pie -fno-pic -fno-stack-protector -fno-asynchronous-unwind-tables
       -fno-threadsafe-statics -fcf-protection=none -fno-tree-loop-distribute-patterns
       -ffunction-sections -fdata-sections -Wall -Wextra -Werror -I "$root")

# The logic's sources, as its folders list them for korvane_logic.
sources=()
for folder in door bbs screen pacing clock ansi; do
  list=$(tr '\n' ' ' <"$root/$folder/CMakeLists.txt" |
         grep -o 'target_sources(korvane_logic PRIVATE[^)]*)' |
         sed 's/target_sources(korvane_logic PRIVATE//; s/)//')
  for file in $list; do sources+=("$folder/$file"); done
done
sources+=(platform/dos/host.cpp platform/dos/start.cpp)

objects=()
for source in "${sources[@]}"; do
  object="$out/obj/$(echo "$source" | tr '/' '_').o"
  "$cxx" "${flags[@]}" -c "$root/$source" -o "$object"
  objects+=("$object")
done
ld -m elf_i386 --gc-sections -T "$root/platform/dos/korvane.ld" -o "$out/KORVANE.EXE" "${objects[@]}"
echo "$out/KORVANE.EXE: $(stat -c %s "$out/KORVANE.EXE") bytes"
