#!/usr/bin/env bash
# Builds the Debian package of the build in $1 into $2 as scripts/package does.
set -euo pipefail
build=$1 out=$2
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; exit 1; }
debs=("$out"/kelmarvoxen_*.deb)
[[ -f ${debs[0]} && ${#debs[@]} == 1 ]] || { echo "no single package in $out"; ls "$out"; exit 1; }
echo "built ${debs[0]}"
