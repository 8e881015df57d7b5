#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Orvella
# need, when any is missing. Uses sudo only when not run as root.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  # window, sound, archives
  qt6-base-dev qt6-base-private-dev qt6-wayland libfluidsynth-dev libsdl2-dev libsndfile1-dev libsamplerate0-dev
  # MIDI output ports (ALSA sequencer, JACK); the JACK server the port tests start
  librtmidi-dev libjack-jackd2-dev jackd2
  libarchive-dev liblhasa-dev zlib1g-dev arj
  # the text decoder's tie-breaker
  libuchardet-dev
  # a Japanese face and a General MIDI SoundFont
  fonts-ipafont-gothic timgm6mb-soundfont fluid-soundfont-gm
  # the installed program: Qt's own texts in Japanese, the display connection,
  # the validators of the desktop files, the Debian package's tools
  qt6-translations-l10n libxcb1-dev libwayland-dev desktop-file-utils appstream shared-mime-info dpkg-dev
  # the desktop smoke test and screenshots
  xvfb xauth x11-apps x11-utils imagemagick openbox xdotool
  # fixtures and the tools that benchmarks compare against
  jlha-utils lhasa zip unzip gcab ncompress bzip2 gzip libarchive-tools fluidsynth strace
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
