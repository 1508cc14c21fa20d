#!/usr/bin/env bash
# Renders the interface's pictures from their SVG sources into public/ (needs the Debian
# packages librsvg2-bin and webp). The results are kept in the repository, so a build
# does not need these tools.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rsvg-convert -w 256 -h 256 icon.svg -o ../public/icon.png
rsvg-convert mountains.svg -o "$tmp/mountains.png"
cwebp -quiet -q 82 -alpha_q 90 "$tmp/mountains.png" -o ../public/bg/mountains.webp
rsvg-convert page.svg -o "$tmp/page.png"
cwebp -quiet -q 80 "$tmp/page.png" -o ../public/bg/page.webp
