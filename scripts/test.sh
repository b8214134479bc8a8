#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test (unit, CLI, end-to-end,
# soak), the fuzz targets, and the test suite again under the sanitizers.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TACHYFRAME_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
bash "$root/scripts/fuzz.sh"
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 900)
bash "$root/scripts/sanitize.sh" all
