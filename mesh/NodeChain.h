// A placement as glTF nodes, each holding a translation, rotation and scale.
// A matrix that shears or scales unevenly along other than its own axes is
// no such product, but its singular value decomposition M = U S V^T is: the
// outer node holds the translation, U and S, the inner one V^T. A mirror
// image gets one negative scale; glTF turns a primitive's winding where a
// node's determinant is negative, so its outside stays in front.
#pragma once

#include "mesh/GlMatrix.h"

struct NodeChain {
    NodeTransform outer;   // translation, rotation U, scale S
    NodeTransform inner;   // rotation V^T, no translation, scale 1
};

// With `previous` (the key before), the decomposition that continues it:
// its singular vectors' order, signs and, where singular values are equal,
// their basis are chosen to keep both rotations nearest the previous key's,
// so that a viewer interpolating between the keys turns the pieces the
// short way instead of flipping them.
NodeChain splitPlacement(const GlMatrix& matrix, const NodeChain* previous = nullptr);

// outer * inner: what the chain stands for.
GlMatrix chainMatrix(const NodeChain& chain);
