// Column-major 4x4 affine matrices (GL's layout) in double: product,
// inverse, and the split into translation, rotation and scale.
#pragma once

struct GlMatrix {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};   // m[4 * column + row]

    static GlMatrix fromColumnMajor(const double values[16]);
    GlMatrix operator*(const GlMatrix& right) const;
    // False when the linear part cannot be inverted.
    bool inverse(GlMatrix& result) const;
    double determinant3() const;   // of the linear part
    void transformPoint(const double in[3], double out[3]) const;
    void transformVector(const double in[3], double out[3]) const;
};

// A translation, a rotation (unit quaternion x, y, z, w) and a positive scale
// per axis: what a glTF node may hold.
struct NodeTransform {
    double translation[3] = {0, 0, 0};
    double rotation[4] = {0, 0, 0, 1};
    double scale[3] = {1, 1, 1};
};

// The matrix a node's translation, rotation and scale stand for.
GlMatrix nodeMatrix(const NodeTransform& node);

// The rotation and translation of a matrix that is meant to be rigid but
// carries single-precision rounding (a camera built from float vectors): its
// columns are made orthonormal first, the first one keeping its direction.
NodeTransform rigidPlacement(const GlMatrix& matrix);

// True when the matrix is such a product (its linear part has orthogonal
// columns and keeps handedness); fills `out`. `tolerance`: the cosine of the
// angle between two columns still taken as a right angle (GL's float
// matrices are orthogonal to about 1e-7).
bool splitIntoTrs(const GlMatrix& matrix, NodeTransform& out, double tolerance = 1e-9);
