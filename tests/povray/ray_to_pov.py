#!/usr/bin/env python3
"""Converts a ".ray" scene as the modeler exports it into POV-Ray scenes.

Written for the tests only and independently of the tracer's reader: a
token-level parse of the exporter's records. POV-Ray colours an ambient
term by the pigment and has no coloured diffuse factor, so one scene of ours
becomes two passes whose pictures add up to ours:
  ambient  pigment = our ambient colour, finish ambient 1, diffuse 0
  diffuse  pigment = our diffuse colour, finish ambient 0, diffuse 1, lights
The camera keeps our right-handed frame (POV-Ray's right vector negated).

Usage: ray_to_pov.py SCENE.ray OUT_PREFIX WIDTH HEIGHT file|view
writes OUT_PREFIX-ambient.pov and OUT_PREFIX-diffuse.pov.
"""
import math
import re
import sys

TOKEN = re.compile(r"[A-Za-z_][A-Za-z_0-9-]*|[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|[(){},;=]")


class Tokens:
    def __init__(self, text):
        self.items = TOKEN.findall(text)
        self.pos = 0

    def next(self):
        self.pos += 1
        return self.items[self.pos - 1]

    def expect(self, word):
        got = self.next()
        if got != word:
            raise ValueError("expected %s, got %s" % (word, got))

    def numbers(self, count):
        """The next count numbers, skipping the words and punctuation between them."""
        out = []
        while len(out) < count:
            t = self.next()
            if t[0].isdigit() or t[0] in "+-.":
                out.append(float(t))
        return out

    def skip_past(self, word):
        while self.next() != word:
            pass

    def more(self):
        return self.pos < len(self.items)


def parse(text):
    tokens = Tokens(text)
    tokens.expect("Qel-raytracer")
    tokens.next()
    scene = {"camera": None, "lights": [], "shapes": []}
    while tokens.more():
        word = tokens.next()
        if word == "camera":
            fov, = tokens.numbers(1)
            position = tokens.numbers(3)
            direction = tokens.numbers(3)
            scene["camera"] = (fov, position, direction)
            tokens.skip_past("}")
        elif word == "directional_light":
            direction = tokens.numbers(3)
            colour = tokens.numbers(3)
            scene["lights"].append((direction, colour))
            tokens.skip_past("}")
        elif word == "transform":
            rows = tokens.numbers(16)
            kind = tokens.next()
            while kind in "(),":
                kind = tokens.next()
            if kind == "scale":
                params = tokens.numbers(3)
                kind = "sphere"
            elif kind == "cone":
                params = tokens.numbers(3)
            elif kind == "polymesh":
                params = tokens.numbers(9)   # the exporter writes one triangle per record
                tokens.numbers(3)            # its faces, always (0,1,2)
            diffuse = tokens.numbers(3)
            ambient = tokens.numbers(3)
            scene["shapes"].append((kind, rows, params, diffuse, ambient))
            while tokens.more() and tokens.items[tokens.pos] in (")", ";", "}"):
                tokens.pos += 1
    return scene


def vec(v):
    return "<%.9g,%.9g,%.9g>" % tuple(v)


def pov_matrix(rows):
    # POV-Ray multiplies row vectors: its matrix is the transpose of ours.
    m = [rows[r * 4 + c] for c in range(3) for r in range(3)] + [rows[3], rows[7], rows[11]]
    return "matrix <" + ",".join("%.9g" % x for x in m) + ">"


def write_pass(scene, path, width, height, camera_mode, which):
    aspect = width / height
    if camera_mode == "view":
        fov, position, direction = 30.0, [0, 0, 0], [0, 0, -1]
    else:
        fov, position, direction = scene["camera"]
    look_at = [position[i] + direction[i] for i in range(3)]
    # POV-Ray's angle is the horizontal field of view; ours is vertical.
    angle = 2 * math.degrees(math.atan(math.tan(math.radians(fov) / 2) * aspect))
    out = ["#version 3.7;",
           "global_settings { assumed_gamma 1.0 ambient_light rgb 1 }",
           "background { rgb 0 }",
           "camera { perspective location %s sky <0,1,0> up y right -x*%.9g angle %.9g look_at %s }"
           % (vec(position), aspect, angle, vec(look_at))]
    if which == "diffuse":
        for direction, colour in scene["lights"]:
            far = [-1e5 * d for d in direction]
            out.append("light_source { %s color rgb %s parallel point_at <0,0,0> }" % (vec(far), vec(colour)))
    for kind, rows, params, diffuse, ambient in scene["shapes"]:
        if which == "ambient":
            texture = "texture { pigment { rgb %s } finish { ambient 1 diffuse 0 } }" % vec(ambient)
        else:
            texture = "texture { pigment { rgb %s } finish { ambient 0 diffuse 1 } }" % vec(diffuse)
        if kind == "sphere":
            body = "sphere { <0,0,0>, 1 scale %s" % vec(params)
        elif kind == "cone":
            h, r0, r1 = params
            body = "cone { <0,0,0>, %.9g, <0,0,%.9g>, %.9g" % (r0, h, r1)
        else:
            body = "triangle { %s, %s, %s" % (vec(params[0:3]), vec(params[3:6]), vec(params[6:9]))
        out.append("%s %s %s }" % (body, pov_matrix(rows), texture))
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    source, prefix, width, height, camera_mode = sys.argv[1:6]
    with open(source) as f:
        scene = parse(f.read())
    for which in ("ambient", "diffuse"):
        write_pass(scene, "%s-%s.pov" % (prefix, which), int(width), int(height), camera_mode, which)


if __name__ == "__main__":
    main()
