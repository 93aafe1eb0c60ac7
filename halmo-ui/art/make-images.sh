#!/usr/bin/env bash
# Draws the page's raster images from the drawings in this folder into
# ../public, where they are kept as sources of the page build. Run it after
# changing a drawing; it needs rsvg-convert (librsvg2-bin) and cwebp (webp).
set -euo pipefail
art="$(cd "$(dirname "$0")" && pwd)"
public="$art/../public"
mkdir -p "$public/devices"

cp "$art/logo-icon.svg" "$public/logo-icon.svg"
for name in logo-halmo logo-halmo-xanh logo-halmo-toi; do
  rsvg-convert -w 222 -h 64 "$art/$name.svg" -o "$public/$name.png"
done

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for drawing in "$art"/devices/*.svg; do
  name="$(basename "$drawing" .svg)"
  rsvg-convert -w 480 -h 386 "$drawing" -o "$tmp/$name.png"
  cwebp -quiet -q 90 -alpha_q 100 "$tmp/$name.png" -o "$public/devices/$name.webp"
done
