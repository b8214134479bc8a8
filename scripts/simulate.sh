#!/usr/bin/env bash
# The long mode of the session simulator: many hours of simulated sessions through the
# processor, each judged by the properties in tests/sim/Oracle.h. Run it before a
# release (10 000 hours take a few hours on two cores).
#
# usage: simulate.sh [--hours N] [--seed S] [--build DIR]
#   --hours N   simulated hours (default 10000), in five-minute sessions
#   --seed S    the first session's seed (default 1); session i uses seed S + i
#   --build DIR the build with tests/sim (default build/; built if missing)
# A failing session prints its seed and how to run it alone; add it to the regression
# table in tests/sim/SimulatorTest.cpp once its fault is mended.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
hours=10000
seed=1
build="$root/build"
while [ $# -gt 0 ]; do
  case "$1" in
    --hours) hours="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    *) echo "usage: simulate.sh [--hours N] [--seed S] [--build DIR]" >&2; exit 2 ;;
  esac
done
if [ ! -x "$build/tests/sim_tests" ] && [ ! -x "$build/sim_tests" ]; then
  TACHYFRAME_BUILD_DIR="$build" bash "$root/scripts/build.sh"
fi
binary="$(find "$build" -name sim_tests -type f -perm -u+x | head -n 1)"
mkdir -p "$build/test-home"
HOME="$build/test-home" TACHYFRAME_SIM_HOURS="$hours" TACHYFRAME_SIM_SEED="$seed" \
  "$binary" --gtest_filter='SimulatedSessions.Corpus'
