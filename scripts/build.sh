#!/usr/bin/env bash
# Configures and builds everything into build/ (or $TACHYFRAME_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TACHYFRAME_BUILD_DIR:-$root/build}"
source "$root/scripts/compiler-cache.sh"
cmake -S "$root" -B "$build" "${ccache_cmake_args[@]}" -DCMAKE_BUILD_TYPE="${TACHYFRAME_BUILD_TYPE:-Release}" "$@"
cmake --build "$build" -j"$(nproc)"
