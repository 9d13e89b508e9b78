// The frames of a range reduced to what a glTF file keeps of them: every
// piece's unit shape once, and per frame where each piece is, where the
// camera is and where the lights shine from. A piece is followed from frame
// to frame by its part name, its number among that part's pieces, its shape
// class and its material; one that is missing from a frame is hidden there.
// Frames come in the order of the range, whatever kind of range it is.
#pragma once

#include "mesh/CapturedScene.h"
#include "mesh/UnitShape.h"

#include <map>
#include <string>
#include <vector>

struct PieceTrack {
    std::string name;          // the part's name; its second piece is "NAME 2", and so on
    UnitShape shape;           // as in the first frame that has it
    LocalMesh ownMesh;         // a MESH shape's own triangles
    float colour[3] = {0, 0, 0};
    bool textured = false;
    std::vector<char> present;           // per frame
    std::vector<GlMatrix> modelFromUnit; // per frame; unset where absent
    std::vector<double> ratio;           // per frame: a cylinder's top over base radius
};

struct FrameView {
    GlMatrix modelFromCamera;
    std::vector<SceneLight> lights;
};

class MeshAnimation {
public:
    // Adds the next frame of the range; its triangles are not kept.
    void addFrame(const CapturedScene& scene);

    int frameCount() const { return int(views_.size()); }
    const std::vector<PieceTrack>& tracks() const { return tracks_; }
    const std::vector<FrameView>& views() const { return views_; }
    const GroundTexture& texture() const { return texture_; }
    // The first frame's lens; the draw's lens does not change within a range.
    const CapturedScene& lens() const { return lens_; }

private:
    std::vector<PieceTrack> tracks_;
    std::map<std::string, std::size_t> trackIndex_;
    std::vector<FrameView> views_;
    GroundTexture texture_;
    CapturedScene lens_;   // pieces left empty
};
