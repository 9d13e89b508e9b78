// A piece as a shape of unit size under a placement: every sphere of one
// quality is the same unit sphere scaled, every cylinder with the same ratio
// of radii the same unit cylinder, every wing the one unit triangle sheared
// into place. A file then stores each tessellation once.
#pragma once

#include "mesh/CapturedScene.h"

#include <string>

struct UnitShape {
    enum Kind {
        MESH,        // no unit form (odd sizes): the piece's own triangles, placed as captured
        SPHERE,      // radius 1
        CYLINDER,    // height 1, base radius 1, top radius `ratio` (0: a cone, tip up)
        CONE_DOWN,   // height 1, base radius 0, top radius 1
        TRIANGLE,    // corners (0, 0, 0), (1, 0, 0), (0, 1, 0)
        BOX,         // the ground slab's box (0, 0, 0) to (1, 1, 1)
    };
    Kind kind = MESH;
    int slices = 0;
    double ratio = 0;           // CYLINDER: top radius over base radius
    GlMatrix modelFromUnit;     // places the unit shape where the piece is

    // Equal classes have the same triangles apart from a CYLINDER's ratio
    // (its vertices are linear in the ratio: see morphTarget).
    std::string classKey() const;
    // Equal keys have the same triangles.
    std::string meshKey() const;
    // What the tessellation is called in a file.
    const char* meshName() const;
    // A cylinder whose ratio may change from frame to frame without a change
    // of triangles (a cone's tip has no disk to grow).
    bool morphable() const { return kind == CYLINDER && ratio > 0; }
};

UnitShape unitShapeOf(const MeshPiece& piece);

// The unit shape's triangles (not for MESH).
LocalMesh tessellateUnitShape(const UnitShape& shape);

// A CYLINDER's vertices and normals move linearly with the ratio: the change
// of each per unit of ratio, from the tessellation at `shape.ratio`. With it
// a morph weight of r - shape.ratio gives the cylinder of ratio r. False when
// the two tessellations do not pair up (a different triangle count).
struct MorphTarget {
    std::vector<float> positions, normals;
};
bool morphTargetOf(const UnitShape& shape, MorphTarget& target);
