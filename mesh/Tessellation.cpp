// Tessellation of the primitives. The quadric code follows GLU's own: the
// angles are computed in double and kept as float, the caches hold floats,
// and the vertices go to GL as floats, so each vertex here is what GL got.
#include "mesh/Tessellation.h"

#include "draw/TexturedBoxFaces.h"

#include <cmath>
#include <vector>

namespace {

// Turns sizes and a slice count into triangle meshes by replaying GL-style calls on a
// MeshAssembler: set the normal, begin a strip, fan or quads, send vertices, end, then finish once
// before the mesh is returned. The round shapes first fill tables of sines and cosines, then walk
// them strip by strip. The cylinder hands its own assembler to the disk code, so sides and caps
// land in one mesh. Slice counts are divisors and table sizes, so they must be at least 1.
const double kPi = 3.14159265358979323846;
const int kMaxSlices = 239;   // GLU's cache limit

float fsin(float angle) { return float(std::sin(angle)); }
float fcos(float angle) { return float(std::cos(angle)); }

// gluDisk(0, radius, n, n) at height z; `outside` faces +z, otherwise -z.
void addDisk(MeshAssembler& out, double radius, int slices, int loops, float z, bool outside)
{
    std::vector<float> sinCache(std::size_t(slices) + 1), cosCache(std::size_t(slices) + 1);
    for (int i = 0; i <= slices; ++i) {
        const float angle = float(((kPi * 360.0) / 180.0) * i / slices);
        sinCache[std::size_t(i)] = fsin(angle);
        cosCache[std::size_t(i)] = fcos(angle);
    }
    // The last entry repeats the first so the ring closes exactly: the sine of 2 pi rounded to
    // float is about 1.7e-7, not 0, and would leave a hairline gap at the seam.
    sinCache[std::size_t(slices)] = sinCache[0];
    cosCache[std::size_t(slices)] = cosCache[0];
    out.normal(0, 0, outside ? 1.0f : -1.0f);
    const float outer = float(radius);
    const float delta = outer;   // outer minus inner radius 0

    out.begin(MeshAssembler::TRIANGLE_FAN);   // innermost loop
    out.vertex(0, 0, z);
    // Radius of the fan's rim: radius 2 with 4 loops gives 2 - 2 * 3/4 = 0.5. With one loop it is
    // the full radius, and the ring loop below does not run.
    const float innerLoop = outer - delta * (float(loops - 1) / float(loops));
    // With x as sine and y as cosine, rising i runs clockwise seen from +z. Counting down
    // therefore gives the counterclockwise order of a face towards +z, counting up one towards -z.
    if (outside)
        for (int i = slices; i >= 0; --i)
            out.vertex(innerLoop * sinCache[std::size_t(i)], innerLoop * cosCache[std::size_t(i)], z);
    else
        for (int i = 0; i <= slices; ++i)
            out.vertex(innerLoop * sinCache[std::size_t(i)], innerLoop * cosCache[std::size_t(i)], z);
    out.end();

    // Rings go from the rim inwards. The last ring's inner radius is the same float expression as
    // innerLoop, so it meets the fan without a crack.
    for (int j = 0; j < loops - 1; ++j) {
        const float low = outer - delta * (float(j) / float(loops));
        const float high = outer - delta * (float(j + 1) / float(loops));
        out.begin(MeshAssembler::QUAD_STRIP);
        for (int i = 0; i <= slices; ++i) {
            const float s = sinCache[std::size_t(i)], c = cosCache[std::size_t(i)];
            // Swapping the two edges of the strip reverses its winding, to agree with the fan and
            // the normal.
            if (outside) {
                out.vertex(low * s, low * c, z);
                out.vertex(high * s, high * c, z);
            } else {
                out.vertex(high * s, high * c, z);
                out.vertex(low * s, low * c, z);
            }
        }
        out.end();
    }
}

}  // namespace

LocalMesh tessellateSphere(double radius, int n)
{
    const int slices = n < kMaxSlices ? n : kMaxSlices, stacks = slices;
    // The a tables run around the z axis, the b tables from the +z pole (j = 0) to the -z pole.
    // The 1b pair is multiplied by the radius for positions, the 2b pair stays unit size for
    // normals.
    std::vector<float> sin1a(std::size_t(slices) + 1), cos1a(std::size_t(slices) + 1);
    std::vector<float> sin1b(std::size_t(stacks) + 1), cos1b(std::size_t(stacks) + 1);
    std::vector<float> sin2b(std::size_t(stacks) + 1), cos2b(std::size_t(stacks) + 1);
    for (int i = 0; i < slices; ++i) {
        const float angle = float(2 * kPi * i / slices);
        sin1a[std::size_t(i)] = fsin(angle);
        cos1a[std::size_t(i)] = fcos(angle);
    }
    for (int j = 0; j <= stacks; ++j) {
        const float angle = float(kPi * j / stacks);
        sin2b[std::size_t(j)] = fsin(angle);
        cos2b[std::size_t(j)] = fcos(angle);
        sin1b[std::size_t(j)] = float(radius * fsin(angle));
        cos1b[std::size_t(j)] = float(radius * fcos(angle));
    }
    // The sine of pi rounded to float is about -8.7e-8, so the last stack would otherwise end in a
    // tiny ring. The normals' table sin2b keeps that rounding.
    sin1b[0] = 0;                          // the poles come to a point
    sin1b[std::size_t(stacks)] = 0;
    sin1a[std::size_t(slices)] = sin1a[0];
    cos1a[std::size_t(slices)] = cos1a[0];

    LocalMesh mesh;
    MeshAssembler out(mesh, false);
    for (int j = 0; j < stacks; ++j) {     // textured quadrics draw the poles as strips too
        const std::size_t lo = std::size_t(j), hi = std::size_t(j) + 1;
        out.begin(MeshAssembler::QUAD_STRIP);
        for (int i = 0; i <= slices; ++i) {
            const std::size_t k = std::size_t(i);
            // The edge nearer -z goes first; with i turning this way, that makes the quads
            // counterclockwise seen from outside.
            out.normal(sin1a[k] * sin2b[hi], cos1a[k] * sin2b[hi], cos2b[hi]);
            out.vertex(sin1b[hi] * sin1a[k], sin1b[hi] * cos1a[k], cos1b[hi]);
            out.normal(sin1a[k] * sin2b[lo], cos1a[k] * sin2b[lo], cos2b[lo]);
            out.vertex(sin1b[lo] * sin1a[k], sin1b[lo] * cos1a[k], cos1b[lo]);
        }
        out.end();
    }
    out.finish();
    return mesh;
}

LocalMesh tessellateCylinder(double height, double baseRadius, double topRadius, int n)
{
    // Only the slices are capped: n = 300 gives 239 slices but still 300 stacks, and the caps
    // below get 300 loops.
    const int slices = n < kMaxSlices ? n : kMaxSlices, stacks = n;
    const double deltaRadius = baseRadius - topRadius;
    const double length = std::sqrt(deltaRadius * deltaRadius + height * height);
    // The side normal leans towards the narrower end: base 1, top 0, height 1 gives 0.707 for both
    // z and the xy part. The slope is constant, so one normal per slice serves all stacks. Height
    // and radius difference must not both be 0, as length divides here.
    const float zNormal = float(deltaRadius / length);
    const float xyNormalRatio = float(height / length);
    std::vector<float> sinCache(std::size_t(slices) + 1), cosCache(std::size_t(slices) + 1);
    std::vector<float> sinNormal(std::size_t(slices) + 1), cosNormal(std::size_t(slices) + 1);
    for (int i = 0; i < slices; ++i) {
        const float angle = float(2 * kPi * i / slices);
        sinNormal[std::size_t(i)] = xyNormalRatio * fsin(angle);
        cosNormal[std::size_t(i)] = xyNormalRatio * fcos(angle);
        sinCache[std::size_t(i)] = fsin(angle);
        cosCache[std::size_t(i)] = fcos(angle);
    }
    sinCache[std::size_t(slices)] = sinCache[0];
    cosCache[std::size_t(slices)] = cosCache[0];
    sinNormal[std::size_t(slices)] = sinNormal[0];
    cosNormal[std::size_t(slices)] = cosNormal[0];

    LocalMesh mesh;
    MeshAssembler out(mesh, false);
    for (int j = 0; j < stacks; ++j) {
        const float zLow = float(j * height / stacks);
        const float zHigh = float((j + 1) * height / stacks);
        // Each radius is worked out from the base, not from the stack before, so rounding does not
        // build up: base 2, top 1, 4 stacks gives 1.75 to 1.5 for j = 1.
        const float radiusLow = float(baseRadius - deltaRadius * (float(j) / float(stacks)));
        const float radiusHigh = float(baseRadius - deltaRadius * (float(j + 1) / float(stacks)));
        out.begin(MeshAssembler::QUAD_STRIP);
        for (int i = 0; i <= slices; ++i) {
            const std::size_t k = std::size_t(i);
            out.normal(sinNormal[k], cosNormal[k], zNormal);
            out.vertex(radiusLow * sinCache[k], radiusLow * cosCache[k], zLow);
            out.vertex(radiusHigh * sinCache[k], radiusHigh * cosCache[k], zHigh);
        }
        out.end();
    }
    // A zero radius needs no cap, since the sides already meet in a point there.
    if (baseRadius > 0)
        addDisk(out, baseRadius, slices, n, 0, false);
    if (topRadius > 0)   // GL adds the translation to z = height in double, then rounds the vertex
        addDisk(out, topRadius, slices, n, float(height), true);
    out.finish();
    return mesh;
}

LocalMesh tessellateTriangle(const double p[9])
{
    const double ax = p[3] - p[0], ay = p[4] - p[1], az = p[5] - p[2];
    const double bx = p[6] - p[0], by = p[7] - p[1], bz = p[8] - p[2];
    LocalMesh mesh;
    MeshAssembler out(mesh, false);
    // Cross product of the edges from the first corner, not divided by its length here. Corners
    // (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, 0, 1); corners on one line give a zero vector.
    out.normal(float(ay * bz - az * by), float(az * bx - ax * bz), float(ax * by - ay * bx));
    out.begin(MeshAssembler::TRIANGLE_FAN);
    for (int k = 0; k < 3; ++k)
        out.vertex(float(p[3 * k]), float(p[3 * k + 1]), float(p[3 * k + 2]));
    out.end();
    out.finish();
    return mesh;
}

LocalMesh tessellateTexturedBox(double sx, double sy, double sz)
{
    // The same faces drawTexturedBox draws, scaled here instead of by GL.
    LocalMesh mesh;
    // The box is the one shape built with true here, and the one that sends texture coordinates.
    MeshAssembler out(mesh, true);
    out.begin(MeshAssembler::QUADS);
    for (const TexturedBoxFace& face : kTexturedBoxFaces) {
        // One normal serves all corners of a face. The scale runs along the box's own axes, so its
        // face normals keep their directions and need no scaling.
        out.normal(face.nx, face.ny, face.nz);
        for (const TexturedBoxCorner& c : face.corners) {
            out.texCoord(c.s, c.t);
            out.vertex(float(c.x * sx), float(c.y * sy), float(c.z * sz));
        }
    }
    out.end();
    out.finish();
    return mesh;
}
