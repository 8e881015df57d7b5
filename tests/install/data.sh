#!/usr/bin/env bash
# The desktop's files of the program: the menu entry and the AppStream data
# pass their validators (desktop-file-utils, appstream), the menu entry
# claims exactly the types of file-types.txt, and the Recomposer and RIFF
# MIDI types are told by their magic and by their extensions once the MIME
# package is in a database (shared-mime-info's update-mime-database; read
# back through Qt).
# The manual page names every environment variable of README's table and the
# settings that the INI file keeps.
#
#   data.sh <data folder> <mime_type_of program>
set -euo pipefail
data="$(realpath "$1")"
mime_type_of="$(realpath "$2")"
desktop="$data/org.example.orvella.desktop"
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

for tool in desktop-file-validate appstreamcli update-mime-database; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/deps.sh installs it)"; exit 1; }
done
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate says: $out"
out=$(appstreamcli validate --no-net --explain "$data/org.example.orvella.metainfo.xml" 2>&1) ||
  fail "appstreamcli validate: $out"

# The menu entry claims exactly the types of file-types.txt: no generic
# archive or compression type, so that Orvella never becomes their default.
want=$(grep -v '^#' "$(dirname "$(realpath "$0")")/file-types.txt" | sort)
types=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort)
[ "$types" = "$want" ] || fail "the menu entry claims
$types
and not
$want"
# The AppStream data names the same types, each by its main name only (not
# its aliases audio/x-midi and application/x-lzh-compressed).
provided=$(sed -n 's|^ *<mediatype>\(.*\)</mediatype>$|\1|p' "$data/org.example.orvella.metainfo.xml" | sort)
[ "$provided" = "$(grep -vx 'audio/x-midi\|application/x-lzh-compressed' <<<"$want")" ] || fail "the AppStream data provides
$provided
and not the menu entry's types"
grep -qx 'Categories=AudioVideo;Audio;Player;' "$desktop" || fail "Categories are not AudioVideo;Audio;Player;"
grep -q '^Name\[ja\]=' "$desktop" || fail "no Japanese name"

# The manual page against README: the variables (rows "| `ORVELLA_...` |") and
# the keys of the [Settings] section.
manual="$data/orvella.1"
readme="$data/../README.md"
variables=$(sed -n 's/^| `\(ORVELLA_[A-Z_]*\)` |.*/\1/p' "$readme")
[ -n "$variables" ] || fail "README lists no environment variables"
for variable in $variables; do
  grep -q "^\.B $variable\$" "$manual" || fail "orvella(1) does not describe $variable"
done
grep -q '\[Settings\]' "$manual" || fail "orvella(1) does not name the [Settings] section of the INI file"
for key in OutputPort SoundFont Reset ResetSettle SysExGap PlayMode Volume; do
  grep -q "^\.B $key\$" "$manual" || fail "orvella(1) does not describe the INI key $key"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/share/mime/packages" "$tmp/home" "$tmp/files"
cp /usr/share/mime/packages/freedesktop.org.xml "$tmp/share/mime/packages/"
cp "$data/orvella-mime.xml" "$tmp/share/mime/packages/orvella.xml"
out=$(XDG_DATA_DIRS="$tmp/share" XDG_DATA_HOME="$tmp/home/.local/share" update-mime-database "$tmp/share/mime" 2>&1) || fail "update-mime-database: $out"
[ -z "$out" ] || fail "update-mime-database says: $out"

# song FILE MAGIC: a file of 600 bytes that starts with MAGIC.
song() { { printf '%s' "$2"; head -c 600 /dev/zero; } | head -c 600 >"$tmp/files/$1"; }
rcp='RCM-PC98V2.0(C)COME ON MUSIC'
g36='COME ON MUSIC RECOMPOSER RCP3.0'
song a.rcp "$rcp"
song b.R36 "$rcp"
song c.g36 "$g36"
song d.G18 "$g36"
song rcp-without-extension "$rcp"
song g36-without-extension "$g36"
song cm6-control "COME ON MUSIC R MT-32"
song e.rmi "RIFF"
printf 'RIFF\x1a\x00\x00\x00RMIDdata\x0e\x00\x00\x00MThd' >"$tmp/files/rmid-without-extension"
printf 'MThd\x00\x00\x00\x06' >"$tmp/files/f.kar"
expected="audio/x-recomposer-rcp a.rcp
audio/x-recomposer-rcp b.R36
audio/x-recomposer-g36 c.g36
audio/x-recomposer-g36 d.G18
audio/x-recomposer-rcp rcp-without-extension
audio/x-recomposer-g36 g36-without-extension
application/octet-stream cm6-control
audio/x-rmi e.rmi
audio/x-rmi rmid-without-extension
audio/midi f.kar"
got=$(cd "$tmp/files" && XDG_DATA_DIRS="$tmp/share" XDG_DATA_HOME="$tmp/home/.local/share" \
  "$mime_type_of" a.rcp b.R36 c.g36 d.G18 rcp-without-extension g36-without-extension cm6-control e.rmi \
  rmid-without-extension f.kar)
[ "$got" = "$expected" ] || fail "the types are
$got
and not
$expected"
[ "$failed" -eq 0 ] && echo PASS
exit "$failed"
