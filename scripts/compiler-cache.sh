# Sourced by the build scripts: every build goes through ccache, with one cache
# for all build directories and clones on this machine. Paths under the clone are
# rewritten relative to it, so a fresh clone in another folder hits what an
# earlier build elsewhere left. Sets the array ccache_cmake_args for cmake's
# configure step; without ccache installed it stays empty and nothing is cached.
ccache_cmake_args=()
if command -v ccache > /dev/null; then
  if [ -z "${CCACHE_DIR:-}" ]; then
    if [ "$(id -u)" -eq 0 ]; then
      export CCACHE_DIR=/var/cache/tachyframe-ccache
    else
      export CCACHE_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/tachyframe-ccache"
    fi
  fi
  mkdir -p "$CCACHE_DIR"
  export CCACHE_BASEDIR="$root"
  export CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
  ccache_cmake_args=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
