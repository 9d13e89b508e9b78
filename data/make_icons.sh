#!/usr/bin/env bash
# Makes the application icons in data/icons/ from the creature itself:
# modeler-render draws it at 512 x 512, high quality, from the camera and pose
# in data/icon.pos (a position file: three-quarter view from slightly above,
# both wings spread 40 degrees, both forearms waving 60), with the textured
# ground, its background transparent (--transparent: alpha 0 wherever nothing
# was drawn); ImageMagick crops the creature to a square and scales it to
# each icon size.
#   data/make_icons.sh build/render/modeler-render
set -euo pipefail
render="$(realpath "${1:?usage: $0 path/to/modeler-render}")"
cd "$(dirname "$0")/.."                       # the repository top: Textures/grass.bmp
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$render" --pos data/icon.pos --size 512x512 --quality high --transparent -o "$work/creature.png"
convert "$work/creature.png" -crop 416x416+42+96 +repage "$work/square.png"
for size in 48 128 256; do
    convert "$work/square.png" -resize "${size}x${size}" -strip "data/icons/vorlan-modeler-$size.png"
done
