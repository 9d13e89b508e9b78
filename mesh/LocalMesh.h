// One primitive's triangles in its own coordinates, and the GL-style
// assembler that turns strips, fans and quads into them in GL's vertex order.
#pragma once

#include <cstdint>
#include <vector>

struct LocalMesh {
    std::vector<float> positions;   // x, y, z per vertex
    std::vector<float> normals;     // x, y, z per vertex, unit length
    std::vector<float> texCoords;   // s, t per vertex (t grows up the image); empty when untextured
    std::vector<std::uint32_t> indices;   // triangles, counter-clockwise seen from the front

    std::size_t vertexCount() const { return positions.size() / 3; }
};

// Receives glBegin/glNormal/glTexCoord/glVertex/glEnd-like calls and splits
// each primitive into triangles the way GL defines its front faces. Triangles
// with two equal corners (a quad strip closing at a pole or a cone's tip)
// are left out; finish() then drops the vertices no triangle uses.
class MeshAssembler {
public:
    enum Mode { QUAD_STRIP, TRIANGLE_FAN, QUADS };

    MeshAssembler(LocalMesh& mesh, bool textured) : mesh_(mesh), textured_(textured) {}

    void begin(Mode mode);
    void normal(float x, float y, float z);
    void texCoord(float s, float t);
    void vertex(float x, float y, float z);
    void end();
    void finish();

private:
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);

    LocalMesh& mesh_;
    bool textured_;
    Mode mode_ = QUADS;
    std::vector<std::uint32_t> open_;   // vertices since begin()
    float normal_[3] = {0, 0, 1};
    float texCoord_[2] = {0, 0};
};
