#!/usr/bin/env bash
# Renders the PNG sizes of the icon from orvella.svg (librsvg2-bin's
# rsvg-convert). The PNGs are committed, so a build needs no renderer; run
# this again after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" orvella.svg -o "orvella-$size.png"
done
