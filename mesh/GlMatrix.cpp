// GlMatrix matrix arithmetic for placing captured primitives in model space.
#include "mesh/GlMatrix.h"

#include <cmath>

// Multiplies, inverts and applies 4x4 matrices stored column by column, with element (row, column)
// at m[4 * column + row], and converts between them and separate translation, rotation and scale.
// splitIntoTrs takes a matrix apart and nodeMatrix puts the parts together again; rigidPlacement
// first squares up the axes, then leaves the quaternion to splitIntoTrs. Apart from the product,
// the arithmetic takes the bottom row to be 0 0 0 1.
GlMatrix GlMatrix::fromColumnMajor(const double values[16])
{
    GlMatrix a;
    for (int i = 0; i < 16; ++i)
        a.m[i] = values[i];
    return a;
}

// The right-hand matrix acts first on a point: (a * b) applied to p is a applied to b applied to
// p.
GlMatrix GlMatrix::operator*(const GlMatrix& right) const
{
    GlMatrix product;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[4 * k + row] * right.m[4 * column + k];
            product.m[4 * column + row] = sum;
        }
    return product;
}

double GlMatrix::determinant3() const
{
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2])
           + m[8] * (m[1] * m[6] - m[5] * m[2]);
}

// Returns false and leaves result alone when the linear part cannot be inverted.
bool GlMatrix::inverse(GlMatrix& result) const
{
    const double det = determinant3();
    if (det == 0 || !std::isfinite(det))
        return false;
    auto at = [this](int row, int column) { return m[4 * column + row]; };
    // Elements 3, 7, 11 and 15 are not assigned below, so the bottom row is that of a default
    // GlMatrix.
    GlMatrix inv;
    // The linear part's inverse is its adjugate over the determinant.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            // Taking the other two rows and columns in cyclic order gives each cofactor its sign
            // without a separate factor. For row 0, column 1 they are rows 2, 0 and columns 1, 2,
            // which yields the negated minor.
            const int r0 = (column + 1) % 3, r1 = (column + 2) % 3;
            const int c0 = (row + 1) % 3, c1 = (row + 2) % 3;
            inv.m[4 * column + row] = (at(r0, c0) * at(r1, c1) - at(r0, c1) * at(r1, c0)) / det;
        }
    for (int row = 0; row < 3; ++row)   // translation: -inverse * t
        inv.m[12 + row] = -(inv.m[row] * m[12] + inv.m[4 + row] * m[13] + inv.m[8 + row] * m[14]);
    // Assigned last, so result may be the matrix being inverted.
    result = inv;
    return true;
}

// in and out must be different arrays: out[0] is written before the later rows read in[0].
void GlMatrix::transformPoint(const double in[3], double out[3]) const
{
    for (int row = 0; row < 3; ++row)
        out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row];
}

void GlMatrix::transformVector(const double in[3], double out[3]) const
{
    for (int row = 0; row < 3; ++row)
        out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2];
}

// Scales first, then rotates, then translates. The rotation is a quaternion in x, y, z, w order
// and must have unit length for r to be a pure rotation.
GlMatrix nodeMatrix(const NodeTransform& node)
{
    const double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    GlMatrix a;
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row)
            a.m[4 * column + row] = r[row][column] * node.scale[column];
        a.m[12 + column] = node.translation[column];
    }
    return a;
}

// Gram-Schmidt keeps the first axis's direction and bends the others to fit. Columns (2,0,0),
// (1,3,0), (0,0,5) become the unit axes: the second loses its part along x, leaving (0,3,0), and
// is then normalised.
NodeTransform rigidPlacement(const GlMatrix& matrix)
{
    double c[3][3];
    for (int k = 0; k < 3; ++k)
        for (int row = 0; row < 3; ++row)
            c[k][row] = matrix.m[4 * k + row];
    auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    for (int k = 0; k < 3; ++k) {   // Gram-Schmidt
        for (int j = 0; j < k; ++j) {
            const double d = dot(c[k], c[j]);
            for (int row = 0; row < 3; ++row)
                c[k][row] -= d * c[j][row];
        }
        const double length = std::sqrt(dot(c[k], c[k]));
        // A column with no length left becomes the unit axis of its own index, which avoids
        // dividing by zero.
        for (int row = 0; row < 3; ++row)
            c[k][row] = length > 0 ? c[k][row] / length : double(row == k);
    }
    GlMatrix rigid = matrix;
    for (int k = 0; k < 3; ++k)
        for (int row = 0; row < 3; ++row)
            rigid.m[4 * k + row] = c[k][row];
    NodeTransform node;
    // splitIntoTrs writes its output only after its last check, so on failure node still has its
    // default rotation.
    if (!splitIntoTrs(rigid, node)) {   // a mirrored input: keep the position alone
        for (int k = 0; k < 3; ++k)
            node.translation[k] = matrix.m[12 + k];
    }
    // The measured lengths can differ from 1 by rounding; a rigid placement has exactly 1.
    node.scale[0] = node.scale[1] = node.scale[2] = 1;
    return node;
}

bool splitIntoTrs(const GlMatrix& matrix, NodeTransform& out, double tolerance)
{
    const double* c[3] = {&matrix.m[0], &matrix.m[4], &matrix.m[8]};
    double length[3];
    for (int k = 0; k < 3; ++k) {
        length[k] = std::sqrt(c[k][0] * c[k][0] + c[k][1] * c[k][1] + c[k][2] * c[k][2]);
        if (!(length[k] > 0) || !std::isfinite(length[k]))
            return false;
    }
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b) {
            const double dot = c[a][0] * c[b][0] + c[a][1] * c[b][1] + c[a][2] * c[b][2];
            // Dividing by both lengths would give the cosine of the angle, so tolerance bounds
            // that cosine whatever the scale.
            if (std::fabs(dot) > tolerance * length[a] * length[b])
                return false;   // shears: the columns are not at right angles
        }
    // Scaling x by -1 gives determinant -1, and the lengths above, being positive, could not carry
    // that sign.
    if (matrix.determinant3() <= 0)
        return false;           // a mirror image is not a rotation
    double r[3][3];             // r[row][column], columns normalised
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            r[row][column] = c[column][row] / length[column];
    // Rotation matrix to quaternion, choosing the largest diagonal term for accuracy.
    double x, y, z, w;
    const double trace = r[0][0] + r[1][1] + r[2][2];
    if (trace > 0) {
        // Here s is four times w. The identity has trace 3, so s is 4 and w is 1.
        const double s = 2 * std::sqrt(trace + 1);
        w = s / 4;
        x = (r[2][1] - r[1][2]) / s;
        y = (r[0][2] - r[2][0]) / s;
        z = (r[1][0] - r[0][1]) / s;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        // Here s is four times x. A half turn about x has diagonal 1, -1, -1, so s is 4 and x is
        // 1, where dividing by a w of zero would fail.
        const double s = 2 * std::sqrt(1 + r[0][0] - r[1][1] - r[2][2]);
        w = (r[2][1] - r[1][2]) / s;
        x = s / 4;
        y = (r[0][1] + r[1][0]) / s;
        z = (r[0][2] + r[2][0]) / s;
    } else if (r[1][1] > r[2][2]) {
        const double s = 2 * std::sqrt(1 + r[1][1] - r[0][0] - r[2][2]);
        w = (r[0][2] - r[2][0]) / s;
        x = (r[0][1] + r[1][0]) / s;
        y = s / 4;
        z = (r[1][2] + r[2][1]) / s;
    } else {
        const double s = 2 * std::sqrt(1 + r[2][2] - r[0][0] - r[1][1]);
        w = (r[1][0] - r[0][1]) / s;
        x = (r[0][2] + r[2][0]) / s;
        y = (r[1][2] + r[2][1]) / s;
        z = s / 4;
    }
    // Columns may be slightly off square within the tolerance, so the quaternion is brought back
    // to unit length.
    const double norm = std::sqrt(x * x + y * y + z * z + w * w);
    const double q[4] = {x / norm, y / norm, z / norm, w / norm};
    for (int k = 0; k < 4; ++k)
        out.rotation[k] = q[k];
    for (int k = 0; k < 3; ++k) {
        out.translation[k] = matrix.m[12 + k];
        out.scale[k] = length[k];
    }
    return true;
}
