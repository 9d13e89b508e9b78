// Node chains from Eigen's singular value decomposition of the linear part.
#include "mesh/NodeChain.h"

// GCC takes the fixed-size SVD's singular values for possibly unset when it
// inlines the copy; Eigen sets all three.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <Eigen/Geometry>
#include <Eigen/SVD>

#include <algorithm>
#include <cmath>
#include <vector>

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

Eigen::Matrix3d rotationMatrix(const double q[4])
{
    return Eigen::Quaterniond(q[3], q[0], q[1], q[2]).normalized().toRotationMatrix();
}

// How near U and V lie to the previous key's: the sum of the cosines of
// their columns' angles.
double nearness(const Eigen::Matrix3d& u, const Eigen::Matrix3d& v, const Eigen::Matrix3d& pu,
                const Eigen::Matrix3d& pv)
{
    return (pu.transpose() * u).trace() + (pv.transpose() * v).trace();
}

// U S V^T is unchanged by reordering the singular triplets and by negating
// pairs of them (both rotations stay proper): the order and signs nearest
// the previous key.
void chooseOrderAndSigns(Eigen::Matrix3d& u, Eigen::Vector3d& s, Eigen::Matrix3d& v, const Eigen::Matrix3d& pu,
                         const Eigen::Matrix3d& pv)
{
    static const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    static const int signs[4][3] = {{1, 1, 1}, {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}};
    Eigen::Matrix3d bestU = u, bestV = v;
    Eigen::Vector3d bestS = s;
    double best = nearness(u, v, pu, pv);
    for (const auto& order : orders)
        for (const auto& sign : signs) {
            Eigen::Matrix3d cu, cv;
            Eigen::Vector3d cs;
            for (int k = 0; k < 3; ++k) {
                cu.col(k) = u.col(order[k]) * sign[k];
                cv.col(k) = v.col(order[k]) * sign[k];
                cs(k) = s(order[k]);
            }
            if (cu.determinant() < 0) {   // an odd order: one more pair of signs keeps it proper
                cu.col(2) *= -1;
                cv.col(2) *= -1;
            }
            const double score = nearness(cu, cv, pu, pv);
            if (score > best) {
                best = score;
                bestU = cu;
                bestV = cv;
                bestS = cs;
            }
        }
    u = bestU;
    v = bestV;
    s = bestS;
}

// Where two or three singular values are equal, any rotation of their
// singular vectors' plane (or space), the same for U and V, keeps U S V^T:
// the one that brings them nearest the previous key's (a Procrustes fit).
void alignEqualValues(Eigen::Matrix3d& u, const Eigen::Vector3d& s, Eigen::Matrix3d& v, const Eigen::Matrix3d& pu,
                      const Eigen::Matrix3d& pv)
{
    const double tolerance = 1e-9 * std::max(1.0, s.cwiseAbs().maxCoeff());
    // The indices whose values equal another's, in one group (a plane or the space).
    std::vector<int> equal;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            if (a != b && std::fabs(s(a) - s(b)) <= tolerance) {
                equal.push_back(a);
                break;
            }
    const int n = int(equal.size());
    if (n < 2 || (n == 3 && !(std::fabs(s(0) - s(2)) <= tolerance && std::fabs(s(0) - s(1)) <= tolerance)))
        return;   // none, or two separate pairs, which three values cannot form
    Eigen::MatrixXd x(3, n), y(3, n), px(3, n), py(3, n);
    for (int k = 0; k < n; ++k) {
        x.col(k) = u.col(equal[std::size_t(k)]);
        y.col(k) = v.col(equal[std::size_t(k)]);
        px.col(k) = pu.col(equal[std::size_t(k)]);
        py.col(k) = pv.col(equal[std::size_t(k)]);
    }
    const Eigen::MatrixXd m = x.transpose() * px + y.transpose() * py;   // maximise trace(R^T m)
    const Eigen::JacobiSVD<Eigen::MatrixXd> fit(m, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::MatrixXd d = Eigen::MatrixXd::Identity(n, n);
    d(n - 1, n - 1) = (fit.matrixU() * fit.matrixV().transpose()).determinant() < 0 ? -1 : 1;
    const Eigen::MatrixXd r = fit.matrixU() * d * fit.matrixV().transpose();
    const Eigen::MatrixXd nx = x * r, ny = y * r;
    for (int k = 0; k < n; ++k) {
        u.col(equal[std::size_t(k)]) = nx.col(k);
        v.col(equal[std::size_t(k)]) = ny.col(k);
    }
}

}  // namespace

NodeChain splitPlacement(const GlMatrix& matrix, const NodeChain* previous)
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
    if (previous != nullptr) {
        const Eigen::Matrix3d pu = rotationMatrix(previous->outer.rotation);
        const Eigen::Matrix3d pv = rotationMatrix(previous->inner.rotation).transpose();
        chooseOrderAndSigns(u, s, v, pu, pv);
        alignEqualValues(u, s, v, pu, pv);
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
