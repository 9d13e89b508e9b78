// A bounding volume hierarchy over the scene's shapes, built once with the
// binned surface-area heuristic over their world-space bounds. It knows
// only bounds; shapes test rays themselves (Shapes.h).
#pragma once

#include "raytrace/Scene.h"
#include "raytrace/Shapes.h"

#include <cstdint>
#include <vector>

struct Hit {
    double t = 0;
    std::uint32_t shape = 0;  // below quadricCount: a quadric; else a triangle
    int part = 0;             // the cone's surface (ConePart)
    double b1 = 0, b2 = 0;    // a triangle's barycentric coordinates of corners 1 and 2
};

class Bvh {
public:
    // The scene must outlive the hierarchy and not change after this.
    explicit Bvh(const Scene& scene);

    // The nearest hit with t in (tMin, tMax); false when there is none.
    bool intersect(const Ray& ray, double tMin, double tMax, Hit& hit) const;
    // Whether anything lies on the ray with t in (tMin, tMax).
    bool occluded(const Ray& ray, double tMin, double tMax) const;
    // Calls `visit` for every crossing of a surface with t in (tMin, tMax),
    // in no particular order, until it returns false.
    using HitVisitor = bool (*)(void* context, const Hit& hit);
    void visitHits(const Ray& ray, double tMin, double tMax, HitVisitor visit, void* context) const;

    std::uint32_t quadricCount() const { return quadricCount_; }
    std::size_t nodeCount() const { return nodes_.size(); }

private:
    struct Node {
        double lo[3], hi[3];
        std::uint32_t first;  // leaf: first entry of order_; inner: the left child (right = left + 1)
        std::uint16_t count;  // leaf: entries; 0 for an inner node
        std::uint16_t axis;   // inner: the split axis, to visit the nearer child first
    };
    struct Build;

    template <bool AnyHit>
    bool traverse(const Ray& ray, double tMin, double tMax, Hit* hit) const;

    const Scene& scene_;
    std::uint32_t quadricCount_;
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> order_;   // shape ids, leaf by leaf
};
