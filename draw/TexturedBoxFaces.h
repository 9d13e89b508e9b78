// The unit box's six faces as the ground slab is drawn and exported: per
// face its normal and four corners, each a texture coordinate and a vertex.
#pragma once

struct TexturedBoxCorner {
    float s, t;      // texture coordinate
    float x, y, z;   // vertex of the unit box
};

struct TexturedBoxFace {
    float nx, ny, nz;
    TexturedBoxCorner corners[4];   // in GL_QUADS order
};

// Every value is 0, 1 or -1, exact in float and double alike, so the GL
// drawing and the exported mesh read the same numbers.
inline constexpr TexturedBoxFace kTexturedBoxFaces[6] = {
    {0, 0, -1, {{0, 1, 0, 0, 0}, {0, 0, 0, 1, 0}, {1, 1, 1, 1, 0}, {1, 0, 1, 0, 0}}},   // z = 0
    {0, -1, 0, {{0, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {1, 0, 1, 0, 1}, {0, 0, 0, 0, 1}}},   // y = 0
    {-1, 0, 0, {{0, 0, 0, 0, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {1, 0, 0, 1, 0}}},   // x = 0
    {0, 0, 1, {{0, 0, 0, 0, 1}, {0, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, 0, 0, 1, 1}}},    // z = 1
    {0, 1, 0, {{0, 0, 0, 1, 0}, {0, 1, 0, 1, 1}, {1, 1, 1, 1, 1}, {1, 0, 1, 1, 0}}},    // y = 1: the grass
    {1, 0, 0, {{0, 0, 1, 0, 0}, {0, 1, 1, 1, 0}, {1, 1, 1, 1, 1}, {1, 0, 1, 0, 1}}},    // x = 1
};
