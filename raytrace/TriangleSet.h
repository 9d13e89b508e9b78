// A scene's triangles, kept small: their corners are world-space points,
// which a polymesh's faces share, and each triangle holds the numbers of its
// three corners and of its look (material and texture coordinates), which a
// polymesh's faces share too. That is 16 bytes a triangle besides points and
// looks, where one with its own corners, edges and normal takes 176. Edges
// and normals are worked out when asked for, by the arithmetic a stored
// triangle was built with, so they come out the same to the bit.
#pragma once

#include "raytrace/Material.h"
#include "raytrace/Vec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One triangle as a whole, assembled from the set.
struct Triangle {
    Vec3 p0, e1, e2;         // corner 0 and the edges to corners 1 and 2
    Vec3 normal;             // unit, e1 x e2
    float st[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    std::uint32_t material = 0;   // Scene::materials index
};

// The material and the corners' texture coordinates of one or more
// triangles, and for a mesh with normals or materials per point where they
// are kept: point p's are entry (base + p - pointBase) of the set's lists.
struct TriangleLook {
    std::uint32_t material = 0;   // Scene::materials index
    float st[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    std::uint32_t pointBase = 0;  // the mesh's first point
    std::int64_t normalBase = -1;     // -1: flat, the face's own normal
    std::int64_t materialBase = -1;   // -1: `material` all over
};

class TriangleSet {
public:
    std::size_t size() const { return faces_.size(); }
    bool empty() const { return faces_.empty(); }
    Triangle operator[](std::size_t i) const;

    // Corner 0 of triangle i and its edges to corners 1 and 2.
    void edges(std::size_t i, Vec3& p0, Vec3& e1, Vec3& e2) const
    {
        const Face& f = faces_[i];
        p0 = points_[f.corner[0]];
        e1 = points_[f.corner[1]] - p0;
        e2 = points_[f.corner[2]] - p0;
    }
    Vec3 normal(std::size_t i) const;   // unit, e1 x e2
    const TriangleLook& look(std::size_t i) const { return looks_[faces_[i].look]; }

    // Building: points and looks first, then the triangles naming them.
    // Numbers are 32-bit: the scene reader allows far fewer points, and a
    // scene built in memory would need hundreds of gigabytes to run out.
    std::uint32_t addPoint(Vec3 p);
    std::size_t pointCount() const { return points_.size(); }
    std::uint32_t addLook(const TriangleLook& look);
    std::vector<TriangleLook>& looks() { return looks_; }
    // Per-point normals (unit, world space) and material numbers of the
    // meshes that have them, found through their look.
    std::vector<Vec3>& pointNormals() { return pointNormals_; }
    std::vector<std::uint32_t>& pointMaterials() { return pointMaterials_; }
    std::uint32_t corner(std::size_t i, int k) const { return faces_[i].corner[k]; }
    Vec3 pointNormal(const TriangleLook& l, std::uint32_t point) const
    {
        return pointNormals_[std::size_t(l.normalBase) + (point - l.pointBase)];
    }
    std::uint32_t pointMaterial(const TriangleLook& l, std::uint32_t point) const
    {
        return pointMaterials_[std::size_t(l.materialBase) + (point - l.pointBase)];
    }
    // Adds the triangle on points a, b and c with `look`; false, and nothing
    // added, when its area is zero or not finite.
    bool add(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t look);
    // Whether the triangle a, b, c has no area (or none that is finite).
    static bool degenerate(Vec3 a, Vec3 b, Vec3 c);

    // Walks the triangles as assembled values.
    class Iterator {
    public:
        Iterator(const TriangleSet& set, std::size_t i) : set_(&set), i_(i) {}
        Triangle operator*() const { return (*set_)[i_]; }
        Iterator& operator++()
        {
            ++i_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return i_ != other.i_; }

    private:
        const TriangleSet* set_;
        std::size_t i_;
    };
    Iterator begin() const { return Iterator(*this, 0); }
    Iterator end() const { return Iterator(*this, size()); }

private:
    struct Face {
        std::uint32_t corner[3];
        std::uint32_t look;
    };
    std::vector<Vec3> points_;
    std::vector<Face> faces_;
    std::vector<TriangleLook> looks_;
    std::vector<Vec3> pointNormals_;
    std::vector<std::uint32_t> pointMaterials_;
};
