# Sourced by scripts that start a private JACK server: picks the first name of a
# small pool ("tf-jack-0" .. "tf-jack-5") that no other test holds, holds it with a
# lock on file descriptor $jack_name_fd until the sourcing shell exits, and exports
# it as JACK_DEFAULT_SERVER. JACK's registry has room for eight server names and frees
# the entry of a server that died without shutting down only when a server of the
# same name starts again; a fixed pool keeps it from filling up for good. The C++
# tests' JackDummyServer takes its names from the same pool.
pick_jack_server_name() {
  local i lock
  for i in 0 1 2 3 4 5; do
    lock="/tmp/tachyframe-tf-jack-$i.lock"
    exec {jack_name_fd}>>"$lock"
    if flock -n "$jack_name_fd"; then
      export JACK_DEFAULT_SERVER="tf-jack-$i"
      return 0
    fi
    exec {jack_name_fd}>&-
  done
  echo "no free JACK server name (tf-jack-0..5 all held)" >&2
  return 1
}
