#!/usr/bin/env python3
"""Converts ".ray" scenes into POV-Ray scenes, for the tests.

Written for the tests only and independently of the tracer's reader: a
small parser of the whole scene language (both headers, comments, every
shape, transforms, groups, default and named materials, meshes), which
flattens the scene into shapes with their world matrices and materials.
Three outputs:

  passes  (the modeler's exports) POV-Ray colours an ambient term by the
          pigment and has no coloured diffuse factor, so one scene of ours
          becomes two passes whose pictures add up to ours:
            ambient  pigment = our ambient colour, finish ambient 1, diffuse 0
            diffuse  pigment = our diffuse colour, finish ambient 0, diffuse 1, lights
  mask    every shape one flat colour of its own, no lights, in both
          renderers: PREFIX-mask.pov and PREFIX-mask.ray, for comparing
          which object each pixel sees.
  shaded  the whole material in POV-Ray's terms: phong with phong_size for
          the specular term, reflection, interior { ior } and filter for
          glass, point lights with fade_distance and fade_power where
          POV-Ray's falloff 2 / (1 + (d / D)^2) equals ours (a = 0.5, b = 0,
          c = 1 / (2 D^2)), otherwise without falloff.

The camera keeps our right-handed frame (POV-Ray's right vector negated).

Usage: ray_to_pov.py SCENE.ray OUT_PREFIX WIDTH HEIGHT file|view   (passes)
       ray_to_pov.py --mask OUT_PREFIX WIDTH HEIGHT SCENE.ray [MORE.ray ...]
       ray_to_pov.py --shaded OUT_PREFIX WIDTH HEIGHT SCENE.ray [MORE.ray ...]
"""
import math
import re
import sys

TOKEN = re.compile(r'\s+|//[^\n]*|/\*.*?\*/|"[^"\n]*"|[A-Za-z_][A-Za-z_0-9-]*'
                   r'|[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|[(){},;=]', re.S)
MAP = re.compile(r'\bmap\s*\(\s*("?)([^")\n]*)\1\s*\)')
COLOURS = ("emissive", "ambient", "diffuse", "specular", "reflective", "transmissive")
PRIMITIVES = ("sphere", "box", "square", "cylinder", "cone", "trimesh", "polymesh")
IDENTITY = [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]


def tokenize(text):
    text = MAP.sub(lambda m: '"map:%s"' % m.group(2).strip(), text)
    out, pos = [], 0
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise ValueError("cannot read %r" % text[pos:pos + 20])
        pos = m.end()
        t = m.group(0)
        if not (t.isspace() or t.startswith("//") or t.startswith("/*")):
            out.append(t)
    return out


def matmul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def rotation(axis, angle):
    n = math.sqrt(sum(x * x for x in axis))
    x, y, z = (v / n for v in axis)
    c, s = math.cos(angle), math.sin(angle)
    t = 1 - c
    return [[t * x * x + c, t * x * y - s * z, t * x * z + s * y, 0],
            [t * x * y + s * z, t * y * y + c, t * y * z - s * x, 0],
            [t * x * z - s * y, t * y * z + s * x, t * z * z + c, 0], [0, 0, 0, 1]]


class Parser:
    def __init__(self, text):
        self.t = tokenize(text)
        self.p = 0
        self.default = {"index": 1.0, "shininess": 0.0}
        self.named = {}

    def peek(self):
        return self.t[self.p] if self.p < len(self.t) else None

    def next(self):
        self.p += 1
        return self.t[self.p - 1]

    def eat(self, word):
        if self.peek() == word:
            self.p += 1
            return True
        return False

    def expect(self, word):
        got = self.next()
        if got != word:
            raise ValueError("expected %s, found %s" % (word, got))

    def number(self):
        return float(self.next())

    def value(self):
        """A number, word, string, tuple (as a list) or block (as a dict)."""
        if self.peek() == "(":
            self.next()
            items = []
            while not self.eat(")"):
                items.append(self.value())
                self.eat(",")
            return items
        if self.peek() == "{":
            return self.block()
        t = self.next()
        if t.startswith('"'):
            return t[1:-1]
        try:
            return float(t)
        except ValueError:
            return t

    def block(self):
        """Fields in braces, as a list of (name, value); 'gennormals' may stand alone."""
        self.expect("{")
        fields = []
        while not self.eat("}"):
            if self.eat(";"):
                continue
            name = self.next()
            if name == "gennormals" and self.peek() != "=":
                fields.append((name, "true"))
                continue
            self.expect("=")
            fields.append((name.replace("colour", "color"), self.value()))
        return fields

    def material(self, start, value):
        if isinstance(value, str):
            return dict(self.named[value])
        m = dict(start)
        for name, v in value:
            if name in COLOURS:
                m[name] = v if isinstance(v, list) else "map"
            elif name in ("shininess", "index"):
                m[name] = v
            elif name == "name":
                self.named[v] = m
        return m

    def parse(self, scene):
        header = self.next()
        scene.setdefault("modeler", header == "Qel-raytracer")
        self.next()
        while self.peek() is not None:
            word = self.peek()
            if word == ";":
                self.next()
            elif word == "camera":
                self.next()
                fields = dict(self.block())
                if scene.get("camera") is None:
                    scene["camera"] = fields
            elif word == "ambient_light":
                self.next()
                scene["ambient"] = [a + b for a, b in zip(scene.get("ambient", [0, 0, 0]), dict(self.block())["color"])]
            elif word == "directional_light":
                self.next()
                f = dict(self.block())
                scene["directional"].append((f.get("direction", [0, 0, -1]), f.get("color", [0, 0, 0])))
            elif word == "point_light":
                self.next()
                f = dict(self.block())
                scene["point"].append((f["position"], f.get("color", [0, 0, 0]),
                                       [f.get(k + "_attenuation_coeff", d)
                                        for k, d in (("constant", 0), ("linear", 0), ("quadratic", 1))]))
            elif word == "material":
                self.next()
                if self.eat("="):
                    v = self.value()
                    self.default = self.material(self.default, v)
                else:
                    self.material(self.default, self.block())
            else:
                self.shape(IDENTITY, scene["shapes"])

    def shape(self, matrix, shapes):
        word = self.next()
        if word == "{":
            while not self.eat("}"):
                if not self.eat(";"):
                    self.shape(matrix, shapes)
            return
        if word in ("translate", "scale", "rotate", "transform"):
            self.expect("(")
            if word == "transform":
                own = []
                for _ in range(4):
                    own.append(self.value())
                    self.expect(",")
            else:
                nums = []
                while self.peek() not in PRIMITIVES + ("translate", "scale", "rotate", "transform", "{"):
                    t = self.next()
                    if t != ",":
                        nums.append(float(t))
                if word == "translate":
                    own = [[1, 0, 0, nums[0]], [0, 1, 0, nums[1]], [0, 0, 1, nums[2]], [0, 0, 0, 1]]
                elif word == "scale":
                    s = nums * 3 if len(nums) == 1 else nums
                    own = [[s[0], 0, 0, 0], [0, s[1], 0, 0], [0, 0, s[2], 0], [0, 0, 0, 1]]
                else:
                    own = rotation(nums[0:3], nums[3])
            self.eat(",")
            self.shape(matmul(matrix, own), shapes)
            self.expect(")")
            self.eat(";")
            return
        fields = self.block()
        material = dict(self.default)
        for name, v in fields:
            if name == "material":
                material = self.material(self.default, v)
        f = dict(fields)
        mesh_material = material
        if word in ("trimesh", "polymesh") and "materials" in f:
            f["materials"] = [self.material(mesh_material, m) for m in f["materials"]]
        shapes.append((word, matrix, f, material))


def parse(texts):
    scene = {"camera": None, "directional": [], "point": [], "shapes": []}
    for text in texts:
        Parser(text).parse(scene)
    return scene


def vec(v):
    return "<%.9g,%.9g,%.9g>" % tuple(v)


def pov_matrix(m):
    # POV-Ray multiplies row vectors: its matrix is the transpose of ours.
    return "matrix <" + ",".join("%.9g" % m[r][c] for c in range(4) for r in range(3)) + ">"


def camera_frame(scene, camera_mode):
    """Position, direction, up and vertical field of view of the scene's camera."""
    if camera_mode == "view":
        return [0, 0, 0], [0, 0, -1], [0, 1, 0], 30.0
    c = scene["camera"] or {}
    position = c.get("position", [0, 0, 0])
    direction = c.get("viewdir", c.get("direction", [0, 0, -1]))
    up = c.get("updir", [0, 1, 0])
    q = c.get("quaternion", c.get("quaternian"))
    if q is not None:
        n = math.sqrt(sum(x * x for x in q))
        x, y, z, w = (v / n for v in q)
        # The rotation matrix of the unit quaternion, applied to -z and +y.
        r = [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
             [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
             [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]
        direction = [-r[i][2] for i in range(3)]
        up = [r[i][1] for i in range(3)]
    if "look_at" in c:
        direction = [c["look_at"][i] - position[i] for i in range(3)]
    fov = c.get("fov", 2 * math.degrees(math.atan(0.5)))
    return position, direction, up, fov


def header(scene, width, height, camera_mode, ambient_light):
    aspect = width / height
    position, direction, up, fov = camera_frame(scene, camera_mode)
    look_at = [position[i] + direction[i] for i in range(3)]
    # POV-Ray's angle is the horizontal field of view; ours is vertical.
    angle = 2 * math.degrees(math.atan(math.tan(math.radians(fov) / 2) * aspect))
    return ["#version 3.7;",
            "global_settings { assumed_gamma 1.0 ambient_light rgb %s max_trace_level 6 }" % vec(ambient_light),
            "background { rgb 0 }",
            "camera { perspective location %s sky %s up y right -x*%.9g angle %.9g look_at %s }"
            % (vec(position), vec(up), aspect, angle, vec(look_at))]


def body(kind, fields):
    """The shape in its own space, without its closing brace."""
    if kind == "sphere":
        return "sphere { <0,0,0>, 1"
    if kind == "box":
        return "box { <-0.5,-0.5,-0.5>, <0.5,0.5,0.5>"
    if kind == "square":
        return "polygon { 5, <-0.5,-0.5,0>, <0.5,-0.5,0>, <0.5,0.5,0>, <-0.5,0.5,0>, <-0.5,-0.5,0>"
    capped = fields.get("capped", "true") != "false"
    if kind == "cylinder":
        return "cylinder { <0,0,0>, <0,0,1>, 1%s" % ("" if capped else " open")
    if kind == "cone":
        h, r0, r1 = fields.get("height", 1.0), fields.get("bottom_radius", 1.0), fields.get("top_radius", 0.0)
        return "cone { <0,0,0>, %.9g, <0,0,%.9g>, %.9g%s" % (r0, h, r1, "" if capped else " open")
    points = fields["points"]
    normals = fields.get("normals")
    triangles = []
    for face in fields["faces"]:
        face = [int(i) for i in face]
        for k in range(1, len(face) - 1):
            corners = (face[0], face[k], face[k + 1])
            if normals:
                triangles.append("smooth_triangle { %s }" % ", ".join(
                    "%s, %s" % (vec(points[i]), vec(normals[i])) for i in corners))
            else:
                triangles.append("triangle { %s }" % ", ".join(vec(points[i]) for i in corners))
    return "mesh { " + " ".join(triangles)


def colour(material, name):
    v = material.get(name, [0, 0, 0])
    return [0.5, 0.5, 0.5] if v == "map" else v


def write_passes(scene, prefix, width, height, camera_mode):
    for which in ("ambient", "diffuse"):
        out = header(scene, width, height, camera_mode, [1, 1, 1])
        if which == "diffuse":
            for direction, light in scene["directional"]:
                far = [-1e5 * d for d in direction]
                out.append("light_source { %s color rgb %s parallel point_at <0,0,0> }" % (vec(far), vec(light)))
        for kind, matrix, fields, material in scene["shapes"]:
            if which == "ambient":
                texture = "texture { pigment { rgb %s } finish { ambient 1 diffuse 0 } }" % vec(colour(material, "ambient"))
            else:
                texture = "texture { pigment { rgb %s } finish { ambient 0 diffuse 1 } }" % vec(colour(material, "diffuse"))
            out.append("%s %s %s }" % (body(kind, fields), pov_matrix(matrix), texture))
        with open("%s-%s.pov" % (prefix, which), "w") as f:
            f.write("\n".join(out) + "\n")


def mask_colour(i):
    """Shape i's flat colour: three levels of 8 per channel, none black."""
    n = i + 1
    return [((n >> s) & 7) * 32 + 16 for s in (0, 3, 6)]


def write_mask(scene, prefix, width, height):
    out = header(scene, width, height, "file", [1, 1, 1])
    ray = ["SBT-raytracer 1.0"]
    position, direction, up, fov = camera_frame(scene, "file")
    ray.append("camera { position = %s; viewdir = %s; updir = %s; fov = %.17g; }"
               % tuple(["(%.17g, %.17g, %.17g)" % tuple(v) for v in (position, direction, up)] + [fov]))
    for i, (kind, matrix, fields, material) in enumerate(scene["shapes"]):
        c = [x / 255 for x in mask_colour(i)]
        out.append("%s %s texture { pigment { rgb %s } finish { ambient 1 diffuse 0 } } }"
                   % (body(kind, fields), pov_matrix(matrix), vec(c)))
        rows = ", ".join("(%s)" % ", ".join("%.17g" % x for x in row) for row in matrix)
        keep = {k: v for k, v in fields.items() if k in ("capped", "height", "bottom_radius", "top_radius",
                                                          "points", "faces")}
        text = " ".join("%s = %s;" % (k, ray_value(v)) for k, v in keep.items())
        ray.append("transform(%s, %s { %s material = { emissive = (%.17g, %.17g, %.17g); } })"
                   % (rows, kind, text, c[0], c[1], c[2]))
    with open(prefix + "-mask.pov", "w") as f:
        f.write("\n".join(out) + "\n")
    with open(prefix + "-mask.ray", "w") as f:
        f.write("\n".join(ray) + "\n")


def ray_value(v):
    if isinstance(v, list):
        return "(" + ", ".join(ray_value(x) for x in v) + ")"
    if isinstance(v, float):
        return "%.17g" % v
    return str(v)


def write_shaded(scene, prefix, width, height):
    ambient = scene.get("ambient", [1, 1, 1] if scene.get("modeler") else [0, 0, 0])
    out = header(scene, width, height, "file", ambient)
    for direction, light in scene["directional"]:
        far = [-1e5 * d for d in direction]
        out.append("light_source { %s color rgb %s parallel point_at <0,0,0> }" % (vec(far), vec(light)))
    for position, light, (a, b, c) in scene["point"]:
        fade = ""
        if a == 0.5 and b == 0 and c > 0:
            fade = " fade_distance %.9g fade_power 2" % math.sqrt(1 / (2 * c))
        out.append("light_source { %s color rgb %s%s }" % (vec(position), vec(light), fade))
    for kind, matrix, fields, material in scene["shapes"]:
        kt = colour(material, "transmissive")
        kr = colour(material, "reflective")
        ks = colour(material, "specular")
        shininess = material.get("shininess", 0)
        exponent = shininess if shininess > 1 else 128 * shininess
        filt = sum(kt) / 3
        pigment = [d + t for d, t in zip(colour(material, "diffuse"), kt)]
        finish = "ambient %s diffuse 1 phong %.9g phong_size %.9g reflection { %s }" % (
            vec(colour(material, "ambient")), sum(ks) / 3, max(exponent, 1), vec(kr))
        texture = "texture { pigment { rgbf <%.9g,%.9g,%.9g,%.9g> } finish { %s } }" % (
            pigment[0], pigment[1], pigment[2], filt, finish)
        interior = " interior { ior %.9g }" % material.get("index", 1) if filt > 0 else ""
        out.append("%s %s %s%s }" % (body(kind, fields), pov_matrix(matrix), texture, interior))
    with open(prefix + ".pov", "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    if sys.argv[1] in ("--mask", "--shaded"):
        prefix, width, height = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
        texts = [open(path).read() for path in sys.argv[5:]]
        scene = parse(texts)
        (write_mask if sys.argv[1] == "--mask" else write_shaded)(scene, prefix, width, height)
        return
    source, prefix, width, height, camera_mode = sys.argv[1:6]
    with open(source) as f:
        scene = parse([f.read()])
    write_passes(scene, prefix, int(width), int(height), camera_mode)


if __name__ == "__main__":
    main()
