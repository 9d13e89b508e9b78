// Affine matrix products and inverses for the ray tracer's shapes.
#include "raytrace/Vec.h"

Affine compose(const Affine& a, const Affine& b)
{
    Affine r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            // The bottom row that is not stored is 0 0 0 1, so only the translation column starts
            // from a's own translation: shifts of 1 and 2 along x compose to 3.
            double sum = j == 3 ? a.m[i][3] : 0.0;
            for (int k = 0; k < 3; ++k)
                sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

double determinant(const Affine& a)
{
    const double (*m)[4] = a.m;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
         - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
         + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

bool invert(const Affine& a, Affine& out)
{
    const double (*m)[4] = a.m;
    const double det = determinant(a);
    // Negated so that a NaN determinant is refused as well. The limit is absolute: a uniform scale
    // of 1e-101 has determinant 1e-303 and counts as singular.
    if (!(std::fabs(det) > 1e-300) || !std::isfinite(det))
        return false;
    const double s = 1.0 / det;
    Affine r;
    // The linear part by cofactors, then the translation as -inverse * t.
    r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * s;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * s;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * s;
    r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * s;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * s;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * s;
    r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * s;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * s;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * s;
    const Vec3 t(m[0][3], m[1][3], m[2][3]);
    for (int i = 0; i < 3; ++i) {
        // Needs this row of the inverse finished first: with a scale of 2 and a shift of 6 along
        // x, the row holds 0.5 and the translation becomes -3.
        r.m[i][3] = -(r.m[i][0] * t.x + r.m[i][1] * t.y + r.m[i][2] * t.z);
        for (int j = 0; j < 4; ++j)
            if (!std::isfinite(r.m[i][j]))
                return false;
    }
    // Stored only after every entry has passed and a has been read for the last time, so `out` may
    // be the same object as a.
    out = r;
    return true;
}
