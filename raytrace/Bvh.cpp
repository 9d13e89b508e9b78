// Binned SAH build (16 bins per axis on centroid bounds, leaves of at most 8
// shapes) and a stack traversal that visits the nearer child first and cuts
// the far one off with the closest hit so far. Siblings sit next to each
// other in the node array.
#include "raytrace/Bvh.h"

#include <algorithm>

namespace {

const int kBins = 16;
const int kMaxLeaf = 8;
const double kTraversalCost = 0.3;   // a box test against one shape test (a quadric: two matrix products and a root)
const int kMaxDepth = 64;
const int kStackSize = 128;   // kMaxDepth plus the halving of at most 2^32 shapes

struct Box {
    Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    void grow(Vec3 a, Vec3 b) { lo = minVec(lo, a); hi = maxVec(hi, b); }
    void grow(const Box& b) { grow(b.lo, b.hi); }
    double area() const
    {
        const Vec3 e = hi - lo;
        return e.x < 0 ? 0 : 2 * (e.x * e.y + e.y * e.z + e.z * e.x);
    }
};

// The bin of a centre coordinate; a centre that is not a number (a shape
// reaching infinity) goes to the first bin instead of an undefined conversion.
int binOf(double centre, double lo, double extent)
{
    const double f = (centre - lo) / extent * kBins;
    return f >= 0 ? (f < kBins - 1 ? int(f) : kBins - 1) : 0;
}

}  // namespace

// Each shape's world-space box and its centre. A quadric's box is worked out
// once and kept (quadricBounds is costly, and a quadric's text is long); a
// triangle's is worked out again whenever it is needed, so the build needs
// no memory per triangle beyond the hierarchy itself.
struct Bvh::Build {
    const Scene& scene;
    std::uint32_t quadricCount;
    std::vector<Box> quadricBoxes;

    Box box(std::uint32_t id) const
    {
        if (id < quadricCount)
            return quadricBoxes[id];
        Vec3 p0, e1, e2;
        scene.triangles.edges(id - quadricCount, p0, e1, e2);
        Box b;
        triangleBounds(p0, e1, e2, b.lo, b.hi);
        return b;
    }
    Vec3 centre(std::uint32_t id) const
    {
        const Box b = box(id);
        return (b.lo + b.hi) * 0.5;
    }
};

Bvh::Bvh(const Scene& scene) : scene_(scene), quadricCount_(std::uint32_t(scene.quadrics.size()))
{
    const std::size_t n = scene.quadrics.size() + scene.triangles.size();
    Build build{scene, quadricCount_, std::vector<Box>(quadricCount_)};
    for (std::uint32_t i = 0; i < quadricCount_; ++i)
        quadricBounds(scene.quadrics[i], build.quadricBoxes[i].lo, build.quadricBoxes[i].hi);
    order_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        order_[i] = std::uint32_t(i);
    if (n == 0)
        return;
    // At most 2n - 1 nodes; the pages of those never written are never
    // touched, so the reserve costs address space, not memory.
    nodes_.reserve(2 * n);

    // An explicit work list instead of recursion: (node, first, count).
    struct Task { std::size_t node, first, count; int depth; };
    std::vector<Task> tasks;
    nodes_.push_back(Node());
    tasks.push_back({0, 0, n, 0});
    while (!tasks.empty()) {
        const Task task = tasks.back();
        tasks.pop_back();
        Box box, centroidBox;
        for (std::size_t i = task.first; i < task.first + task.count; ++i) {
            const Box b = build.box(order_[i]);
            const Vec3 c = (b.lo + b.hi) * 0.5;
            box.grow(b);
            centroidBox.grow(c, c);
        }
        Node& node = nodes_[task.node];
        for (int a = 0; a < 3; ++a) {
            node.lo[a] = box.lo[a];
            node.hi[a] = box.hi[a];
        }
        node.first = std::uint32_t(task.first);
        node.count = std::uint16_t(task.count);
        node.axis = 0;

        // The cheapest bin boundary over all three axes, the shapes binned
        // on every axis in one pass (past kMaxDepth only halving is left).
        double bestCost = double(task.count);   // cost of staying a leaf, per unit of area
        int bestAxis = -1, bestSplit = 0;
        const double parentArea = box.area();
        double axisLo[3], axisExtent[3];
        bool binned[3];
        for (int axis = 0; axis < 3; ++axis) {
            axisLo[axis] = centroidBox.lo[axis];
            axisExtent[axis] = centroidBox.hi[axis] - axisLo[axis];
            binned[axis] = task.count > 1 && task.depth < kMaxDepth && axisExtent[axis] > 0;
        }
        Box binBox[3][kBins];
        std::size_t binCount[3][kBins] = {};
        if (binned[0] || binned[1] || binned[2])
            for (std::size_t i = task.first; i < task.first + task.count; ++i) {
                const Box shape = build.box(order_[i]);
                const Vec3 centre = (shape.lo + shape.hi) * 0.5;
                for (int axis = 0; axis < 3; ++axis) {
                    if (!binned[axis])
                        continue;
                    const int b = binOf(centre[axis], axisLo[axis], axisExtent[axis]);
                    binBox[axis][b].grow(shape);
                    ++binCount[axis][b];
                }
            }
        for (int axis = 0; axis < 3; ++axis) {
            if (!binned[axis])
                continue;
            double rightArea[kBins];
            std::size_t rightCount[kBins];
            Box acc;
            std::size_t count = 0;
            for (int b = kBins - 1; b > 0; --b) {
                acc.grow(binBox[axis][b]);
                count += binCount[axis][b];
                rightArea[b] = acc.area();
                rightCount[b] = count;
            }
            acc = Box();
            count = 0;
            for (int b = 0; b < kBins - 1; ++b) {
                acc.grow(binBox[axis][b]);
                count += binCount[axis][b];
                if (count == 0 || rightCount[b + 1] == 0)
                    continue;
                const double cost = kTraversalCost + (acc.area() * double(count)
                                           + rightArea[b + 1] * double(rightCount[b + 1])) / parentArea;
                if (cost < bestCost) {
                    bestCost = cost;
                    bestAxis = axis;
                    bestSplit = b;
                }
            }
        }
        // Past kMaxDepth only halving goes on, so the traversal stack (one
        // entry per level) cannot overflow.
        if (task.depth >= kMaxDepth && task.count <= 0xffff)
            continue;                           // a leaf
        if (bestAxis < 0 && task.count <= std::size_t(kMaxLeaf))
            continue;                           // a leaf
        std::size_t leftCount;
        if (bestAxis >= 0 && task.depth < kMaxDepth) {
            const double lo = centroidBox.lo[bestAxis], extent = centroidBox.hi[bestAxis] - lo;
            auto middle = std::partition(order_.begin() + long(task.first),
                                         order_.begin() + long(task.first + task.count),
                                         [&](std::uint32_t id) {
                const int b = binOf(build.centre(id)[bestAxis], lo, extent);
                return b <= bestSplit;
            });
            leftCount = std::size_t(middle - order_.begin()) - task.first;
        } else {
            // Too many shapes with one centre, or too deep: halve them as they come.
            bestAxis = 0;
            leftCount = task.count / 2;
        }
        const std::size_t left = nodes_.size();
        nodes_.push_back(Node());
        const std::size_t right = nodes_.size();
        nodes_.push_back(Node());
        Node& parent = nodes_[task.node];        // push_back may have moved it
        parent.count = 0;
        parent.first = std::uint32_t(left);     // the right child is left + 1
        parent.axis = std::uint16_t(bestAxis);
        tasks.push_back({right, task.first + leftCount, task.count - leftCount, task.depth + 1});
        tasks.push_back({left, task.first, leftCount, task.depth + 1});
    }
}

template <bool AnyHit>
bool Bvh::traverse(const Ray& ray, double tMin, double tMax, Hit* hit) const
{
    if (nodes_.empty())
        return false;
    const double inv[3] = {1.0 / ray.direction.x, 1.0 / ray.direction.y, 1.0 / ray.direction.z};
    const double org[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const bool negative[3] = {inv[0] < 0, inv[1] < 0, inv[2] < 0};
    std::uint32_t stack[kStackSize];
    int top = 0;
    std::uint32_t current = 0;
    bool found = false;
    for (;;) {
        const Node& node = nodes_[current];
        // Slab test against the node's box within the current interval.
        double t0 = tMin, t1 = tMax;
        for (int a = 0; a < 3; ++a) {
            double near = (node.lo[a] - org[a]) * inv[a];
            double far = (node.hi[a] - org[a]) * inv[a];
            if (negative[a])
                std::swap(near, far);
            t0 = near > t0 ? near : t0;     // NaN (0 * inf) leaves the bound as it was
            t1 = far < t1 ? far : t1;
        }
        if (t0 <= t1) {
            if (node.count == 0) {
                const std::uint32_t left = node.first, right = node.first + 1;
                // Visit the child on the ray's near side first.
                const bool rightFirst = negative[node.axis];
                stack[top++] = rightFirst ? left : right;
                current = rightFirst ? right : left;
                continue;
            } else {
                for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
                    const std::uint32_t id = order_[i];
                    double t;
                    bool met;
                    int part = 0;
                    double b1 = 0, b2 = 0;
                    if (id < quadricCount_)
                        met = intersectQuadric(scene_.quadrics[id], ray, tMin, tMax, t, part);
                    else {
                        Vec3 p0, e1, e2;
                        scene_.triangles.edges(id - quadricCount_, p0, e1, e2);
                        met = intersectTriangle(p0, e1, e2, ray, tMin, tMax, t, b1, b2);
                    }
                    if (!met)
                        continue;
                    if (AnyHit)
                        return true;
                    found = true;
                    tMax = t;
                    hit->t = t;
                    hit->shape = id;
                    hit->part = part;
                    hit->b1 = b1;
                    hit->b2 = b2;
                }
            }
        }
        if (top == 0)
            return found;
        current = stack[--top];
    }
}

bool Bvh::intersect(const Ray& ray, double tMin, double tMax, Hit& hit) const
{
    return traverse<false>(ray, tMin, tMax, &hit);
}

bool Bvh::occluded(const Ray& ray, double tMin, double tMax) const
{
    return traverse<true>(ray, tMin, tMax, nullptr);
}

void Bvh::visitHits(const Ray& ray, double tMin, double tMax, HitVisitor visit, void* context) const
{
    if (nodes_.empty())
        return;
    const double inv[3] = {1.0 / ray.direction.x, 1.0 / ray.direction.y, 1.0 / ray.direction.z};
    const double org[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    std::uint32_t stack[kStackSize];
    int top = 0;
    std::uint32_t current = 0;
    for (;;) {
        const Node& node = nodes_[current];
        double t0 = tMin, t1 = tMax;
        for (int a = 0; a < 3; ++a) {
            double near = (node.lo[a] - org[a]) * inv[a];
            double far = (node.hi[a] - org[a]) * inv[a];
            if (inv[a] < 0)
                std::swap(near, far);
            t0 = near > t0 ? near : t0;
            t1 = far < t1 ? far : t1;
        }
        if (t0 <= t1) {
            if (node.count == 0) {
                stack[top++] = node.first + 1;
                current = node.first;
                continue;
            }
            for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
                const std::uint32_t id = order_[i];
                Hit hit;
                hit.shape = id;
                if (id < quadricCount_) {
                    // A quadric may be crossed more than once: each crossing after the last.
                    double from = tMin, t;
                    int part;
                    while (intersectQuadric(scene_.quadrics[id], ray, from, tMax, t, part)) {
                        hit.t = t;
                        hit.part = part;
                        if (!visit(context, hit))
                            return;
                        from = t;
                    }
                } else {
                    Vec3 p0, e1, e2;
                    scene_.triangles.edges(id - quadricCount_, p0, e1, e2);
                    if (intersectTriangle(p0, e1, e2, ray, tMin, tMax, hit.t, hit.b1, hit.b2) && !visit(context, hit))
                        return;
                }
            }
        }
        if (top == 0)
            return;
        current = stack[--top];
    }
}
