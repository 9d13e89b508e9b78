// Node chains from Eigen's singular value decomposition of the linear part.
#include "mesh/NodeChain.h"

// GCC takes the fixed-size SVD's singular values for possibly unset when it
// inlines the copy; Eigen sets all three.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <Eigen/Geometry>
#include <Eigen/SVD>

namespace {

// The quaternion of a proper rotation matrix.
void rotationQuaternion(const Eigen::Matrix3d& r, double out[4])
{
    const Eigen::Quaterniond q(r);
    const Eigen::Quaterniond unit = q.normalized();
    out[0] = unit.x();
    out[1] = unit.y();
    out[2] = unit.z();
    out[3] = unit.w();
}

}  // namespace

NodeChain splitPlacement(const GlMatrix& matrix)
{
    Eigen::Matrix3d linear;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            linear(row, column) = matrix.m[4 * column + row];
    // A square matrix needs no QR step before the Jacobi sweeps.
    const Eigen::JacobiSVD<Eigen::Matrix3d, Eigen::NoQRPreconditioner> svd(linear, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Matrix3d u = svd.matrixU(), v = svd.matrixV();
    Eigen::Vector3d s = svd.singularValues();
    // U and V may be reflections: moving a sign into S keeps U S V^T and
    // leaves both rotations; an odd number of them leaves S one negative entry.
    if (u.determinant() < 0) {
        u.col(2) *= -1;
        s(2) *= -1;
    }
    if (v.determinant() < 0) {
        v.col(2) *= -1;
        s(2) *= -1;
    }
    NodeChain chain;
    rotationQuaternion(u, chain.outer.rotation);
    rotationQuaternion(v.transpose(), chain.inner.rotation);
    for (int k = 0; k < 3; ++k) {
        chain.outer.translation[k] = matrix.m[12 + k];
        chain.outer.scale[k] = s(k);
    }
    return chain;
}

GlMatrix chainMatrix(const NodeChain& chain)
{
    return nodeMatrix(chain.outer) * nodeMatrix(chain.inner);
}
