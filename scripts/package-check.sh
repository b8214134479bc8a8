#!/usr/bin/env bash
# Builds the Debian package from an existing build (build/ or $TACHYFRAME_BUILD_DIR;
# nothing is rebuilt when the build is up to date), checks it with lintian,
# appstreamcli, desktop-file-validate and man, installs it with apt-get, runs the
# installed programs (a CLI generate/decode round trip, the app's window on a
# private Xvfb display with a private JACK dummy server) and removes it again.
# Leaves a screenshot and the reports in <build>/package-check/.
#
# Needs root (or sudo) for apt-get. A tachyframe package installed before the run
# is replaced and, like the one installed here, removed at the end, also on failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TACHYFRAME_BUILD_DIR:-$root/build}"
out="$build/package-check"
package=tachyframe

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "--- $*"; }

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

remove_package() {
  if installed "$package"; then
    $SUDO apt-get remove -y "$package" >/dev/null || true
  fi
}

scratch="$(mktemp -d)"
finish() {
  local status=$?
  remove_package
  rm -rf "$scratch"
  [ "$status" -eq 0 ] || echo "package check FAILED (status $status); reports in $out" >&2
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

step "tools"
tools=(lintian appstream desktop-file-utils dpkg-dev file man-db groff-base python3
       xvfb xdotool x11-utils imagemagick jackd2 jack-tools)
missing=()
for p in "${tools[@]}"; do installed "$p" || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

[ -f "$build/CMakeCache.txt" ] || fail "no build in $build: run scripts/build.sh first"
rm -rf "$out"
mkdir -p "$out"
remove_package

step "icons up to date with the artwork"
python3 "$root/scripts/make_icons.py" "$scratch/icons" > /dev/null
diff -r "$scratch/icons" "$root/packaging/icons" \
  || fail "packaging/icons differ from what scripts/make_icons.py makes: run it and commit"

step "building the package"
rm -f "$build"/${package}_*.deb
cmake --build "$build" --target package -j"$(nproc)" > "$out/cpack.log" 2>&1 \
  || { tail -n 40 "$out/cpack.log"; fail "building the package failed"; }
debs=("$build"/${package}_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one ${package}_*.deb in $build"
deb="$(cd "$(dirname "${debs[0]}")" && pwd)/$(basename "${debs[0]}")"
version="$(dpkg-deb -f "$deb" Version)"
[ "$(basename "$deb")" = "${package}_${version}_$(dpkg --print-architecture).deb" ] \
  || fail "unexpected package file name $(basename "$deb")"
dpkg-deb -I "$deb" | tee "$out/control.txt"
dpkg-deb -c "$deb" | tee "$out/contents.txt"

step "contents, modes and owners"
expected=(
  ./usr/bin/Tachyframe
  ./usr/bin/tachyframe-cli
  ./usr/share/applications/com.brindlewave.Tachyframe.desktop
  ./usr/share/metainfo/com.brindlewave.Tachyframe.metainfo.xml
  ./usr/share/man/man1/Tachyframe.1.gz
  ./usr/share/man/man1/tachyframe-cli.1.gz
  ./usr/share/doc/tachyframe/copyright
  ./usr/share/doc/tachyframe/changelog.gz
  ./usr/share/doc/tachyframe/examples/tachyframe-live.service
)
for size in 48 64 128 256 512; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/tachyframe.png")
done
awk '$1 !~ /^d/ {print $6}' "$out/contents.txt" | sort > "$scratch/files"
printf '%s\n' "${expected[@]}" | sort > "$scratch/expected"
diff -u "$scratch/expected" "$scratch/files" || fail "the package does not hold exactly the expected files"
awk '$2 != "root/root" {print "owner:", $0}
     $1 ~ /^d/ && $1 != "drwxr-xr-x" {print "mode:", $0}
     $1 ~ /^-/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" {print "mode:", $0}
     $1 ~ /^-/ && $6 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--" {print "mode:", $0}
     $1 !~ /^[-d]/ {print "type:", $0}' "$out/contents.txt" > "$scratch/bad"
[ ! -s "$scratch/bad" ] || { cat "$scratch/bad"; fail "wrong owner, mode or file type"; }

tree="$scratch/tree"
dpkg-deb -x "$deb" "$tree"
for bin in Tachyframe tachyframe-cli; do
  file -b "$tree/usr/bin/$bin" | grep -q ', stripped' || fail "$bin is not stripped"
done

step "dependencies"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
sed 's/([^)]*)//g; s/[,|]/\n/g' <<<"$depends" | tr -d ' ' > "$scratch/depends"
for dep in libc6 libstdc++6 libltc11 libasound2 libfreetype6 libjack-jackd2-0 libx11-6 libxext6; do
  grep -qxF "$dep" "$scratch/depends" || fail "Depends lacks $dep"
done

step "lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1 | tee "$out/lintian.txt" \
  || fail "lintian reports errors"

step "appstream and desktop entry"
appstreamcli validate --no-net "$tree/usr/share/metainfo/com.brindlewave.Tachyframe.metainfo.xml" \
  | tee "$out/appstream.txt"
desktop-file-validate "$tree/usr/share/applications/com.brindlewave.Tachyframe.desktop" \
  | tee "$out/desktop-file-validate.txt"
[ ! -s "$out/desktop-file-validate.txt" ] || fail "desktop-file-validate has remarks"

step "man pages"
for page in "$tree"/usr/share/man/man1/*.1.gz; do
  gzip -dc "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2> "$scratch/groff" || true
  [ ! -s "$scratch/groff" ] || { cat "$scratch/groff"; fail "groff warns about $(basename "$page")"; }
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" > /dev/null 2> "$scratch/man" || true
  [ ! -s "$scratch/man" ] || { cat "$scratch/man"; fail "man warns about $(basename "$page")"; }
done

step "installing $deb"
$SUDO apt-get install -y --no-install-recommends "$deb" > "$out/apt-install.log" 2>&1 \
  || { cat "$out/apt-install.log"; fail "apt-get install failed"; }
installed "$package" || fail "the package is not installed"
[ "$(command -v tachyframe-cli)" = /usr/bin/tachyframe-cli ] || fail "tachyframe-cli is not /usr/bin/tachyframe-cli on PATH"
[ "$(man -w tachyframe-cli)" = /usr/share/man/man1/tachyframe-cli.1.gz ] || fail "man does not find tachyframe-cli"

step "installed tachyframe-cli"
/usr/bin/tachyframe-cli --help | tee "$scratch/help"
grep -q 'tachyframe-cli generate --fps 24|25|30|30df' "$scratch/help" || fail "unexpected --help text"
(
  cd "$scratch"
  /usr/bin/tachyframe-cli generate --fps 25 --start 01:00:00:00 --seconds 3 ltc.wav
  /usr/bin/tachyframe-cli decode ltc.wav > decoded.txt
)
head -n 3 "$scratch/decoded.txt"
grep -Eq '^frame [0-9]+ 01:00:01:00 fps=25 rate=1 level=-?[0-9.]+$' "$scratch/decoded.txt" \
  || fail "decoding the generated file shows no 01:00:01:00 frame at 25 fps"
[ "$(grep -c '^frame ' "$scratch/decoded.txt")" -ge 70 ] || fail "too few frames decoded"
status=0
/usr/bin/tachyframe-cli generate --fps 31 --start 0 --seconds 1 "$scratch/x.wav" 2> "$scratch/err" || status=$?
[ "$status" -eq 2 ] && grep -q '^tachyframe-cli: ' "$scratch/err" || fail "bad input did not exit with status 2"

step "installed Tachyframe on a private display"
# In a subshell: e2e-common.sh sets its own exit trap, which stops its Xvfb and JACK
# server; a failure in there still ends this script through set -e and finish.
(
  E2E_ARTIFACTS="$out" source "$root/scripts/e2e-common.sh" /usr/bin/Tachyframe
  trap 'exit 130' INT
  trap 'exit 143' TERM
  launch
  echo "window $window of process $app_pid"
  xprop -id "$window" WM_CLASS | grep -q '"Tachyframe", "Tachyframe"' \
    || fail "WM_CLASS does not match StartupWMClass of the desktop entry"
  wait_for 'jack_lsp | grep -q "^Tachyframe:out_2$"' 10 || fail "the installed app has no JACK ports"
  sleep 0.5
  import -window root "$out/installed-app.png"
  echo "saved $out/installed-app.png"

  # Libraries the running app has mapped, dlopened ones (X11, JACK) included, must
  # all come from the package's dependencies, not from what happens to be on this
  # machine. The closure: every installed package that Depends and Pre-Depends lead to.
  awk '$6 ~ /\.so/ {print $6}' "/proc/$app_pid/maps" | sort -u > "$out/mapped-libraries.txt"
  apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances "$package" | sed -n 's/^\([a-z0-9][^ :]*\).*/\1/p' \
    | sort -u > "$out/dependency-closure.txt"
  owner_of() {   # dpkg knows some libraries by their path before the /usr merge
    local path
    for path in "$1" "${1#/usr}"; do
      dpkg -S "$path" 2>/dev/null | head -n1 | cut -d: -f1 && return 0
    done
    return 1
  }
  while read -r lib; do
    owner="$(owner_of "$lib")" || fail "$lib belongs to no package"
    grep -qx "$owner" "$out/dependency-closure.txt" \
      || fail "$lib ($owner) is not among the package's dependencies"
  done < "$out/mapped-libraries.txt"
  echo "$(wc -l < "$out/mapped-libraries.txt") mapped libraries, all from the package's dependencies"

  click_close "$window"
  wait_exit "$app_pid" "$window"
)

step "removing the package"
$SUDO apt-get remove -y "$package" > "$out/apt-remove.log" 2>&1 \
  || { cat "$out/apt-remove.log"; fail "apt-get remove failed"; }
! installed "$package" || fail "the package is still installed"
for f in /usr/bin/Tachyframe /usr/bin/tachyframe-cli /usr/share/applications/com.brindlewave.Tachyframe.desktop; do
  [ ! -e "$f" ] || fail "$f is still there"
done

echo "package check passed: $deb"
