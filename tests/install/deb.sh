#!/usr/bin/env bash
# The Debian package: cpack -G DEB from the build folder (into a scratch
# folder), then its control file (dpkg-deb -I: name, version, architecture,
# the libraries and programs it depends on) and its contents (dpkg-deb -c:
# the layout of cmake --install below /usr, and nothing else).
#
#   deb.sh <build folder>
set -euo pipefail
build="$(realpath "$1")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

if ! (cd "$build" && cpack -G DEB -B "$tmp") >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
deb=$(ls "$tmp"/orvella_*.deb)
echo "package: $(basename "$deb")"

control=$(dpkg-deb -I "$deb")
echo "$control"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orvella ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] ||
  fail "Version $(field Version) is not the project's"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is $(field Architecture)"
[ "$(field Section)" = sound ] || fail "Section is $(field Section)"
depends=$(field Depends)
# The shared libraries found by dpkg-shlibdeps, and what the program runs.
for package in libqt6widgets6 libfluidsynth3 libsdl2 libsndfile1 libarchive13 liblhasa0 \
  libc6 arj fonts-ipafont-gothic fluid-soundfont-gm; do
  grep -q "\b$package\b" <<<"$depends" || fail "Depends does not name $package: $depends"
done
# The single instance needs no network library.
! grep -q "libqt6network6" <<<"$depends" || fail "Depends names libqt6network6: $depends"
grep -q 'qt6-translations-l10n' <<<"$(field Recommends)" || fail "Recommends does not name qt6-translations-l10n"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
expected="/usr/bin/orvella
/usr/lib/orvella/UNLHA32.DLL
/usr/lib/orvella/UNZIP32.DLL
/usr/lib/orvella/ZIP32J.DLL
/usr/lib/orvella/LMZIP32.DLL
/usr/lib/orvella/CAB32.DLL
/usr/lib/orvella/UNARJ32J.DLL
/usr/lib/orvella/UNRAR32.DLL
/usr/lib/orvella/tar32.dll
/usr/lib/orvella/orvella-sound.so
/usr/share/orvella/GSReset.mid
/usr/share/applications/org.example.orvella.desktop
/usr/share/metainfo/org.example.orvella.metainfo.xml
/usr/share/mime/packages/orvella.xml
/usr/share/icons/hicolor/scalable/apps/orvella.svg
/usr/share/man/man1/orvella.1.gz
/usr/share/doc/orvella/copyright
/usr/share/doc/orvella/changelog.gz"
for size in 16 22 24 32 48 64 128 256; do
  expected+=$'\n'"/usr/share/icons/hicolor/${size}x${size}/apps/orvella.png"
done
if [ -f "$build/orvella-rcp2mid" ]; then
  expected+=$'\n/usr/bin/orvella-rcp2mid\n/usr/share/man/man1/orvella-rcp2mid.1.gz'
fi
if [ -f "$build/orvella-render" ]; then
  expected+=$'\n/usr/bin/orvella-render\n/usr/share/man/man1/orvella-render.1.gz'
fi
while read -r path; do
  grep -qx "$path" <<<"$contents" || fail "the package lacks $path"
done <<<"$expected"
# Folders aside, nothing else is in it.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | sort)
extra=$(comm -23 <(echo "$files") <(echo "$expected" | sort))
[ -z "$extra" ] || fail "the package holds files it should not: $extra"

# The packaged program finds its libraries through its own layout, not
# through a path of the build folder.
dpkg-deb -x "$deb" "$tmp/root"
if readelf -d "$tmp/root/usr/bin/orvella" | grep -qE 'RPATH|RUNPATH'; then
  fail "the packaged program carries a run path: $(readelf -d "$tmp/root/usr/bin/orvella" | grep -E 'RPATH|RUNPATH')"
fi
[ "$(stat -c %a "$tmp/root/usr/bin/orvella")" = 755 ] || fail "bin/orvella is not mode 755"
# The sound libraries are the module's, opened when sound is first needed:
# the program itself does not load them at start.
module="$tmp/root/usr/lib/orvella/orvella-sound.so"
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
for lib in libfluidsynth libSDL2 libsndfile librtmidi libjack; do
  needed "$tmp/root/usr/bin/orvella" | grep -q "^$lib" && fail "bin/orvella needs $lib itself"
  needed "$module" | grep -q "^$lib" || fail "the sound module does not need $lib"
done
if readelf -d "$module" | grep -qE 'RPATH|RUNPATH'; then
  fail "the sound module carries a run path"
fi
[ "$failed" -eq 0 ] && echo PASS
exit "$failed"
