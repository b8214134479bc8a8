#!/usr/bin/env bash
# Sets the machine up, builds everything and starts the desktop application on the
# user's display. The headless CLI demonstration is scripts/demo.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TACHYFRAME_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
exec "$build/Tachyframe"
