// Following pieces from frame to frame.
#include "mesh/MeshAnimation.h"

#include <cstdio>

namespace {

// %a prints the exact binary value, so two colours share a key only when they are equal to the
// last bit; a decimal format could merge close ones.
std::string colourKey(const float colour[3], bool textured)
{
    char text[96];
    std::snprintf(text, sizeof text, "%a %a %a %d", double(colour[0]), double(colour[1]), double(colour[2]),
                  int(textured));
    return text;
}

}  // namespace

void MeshAnimation::addFrame(const CapturedScene& scene)
{
    // Taken before the view is appended below, so it is this frame's own index.
    const std::size_t frame = views_.size();
    if (frame == 0) {
        lens_.yFovDeg = scene.yFovDeg;
        lens_.aspect = scene.aspect;
        lens_.zNear = scene.zNear;
        lens_.zFar = scene.zFar;
    }
    if (texture_.rgb.empty() && !scene.texture.rgb.empty())
        texture_ = scene.texture;
    views_.push_back({scene.modelFromCamera, scene.lights});

    // Counts restart with each frame, so the second "arm" is "arm 2" in every frame and finds its
    // track again. This relies on pieces of one name coming in the same order; pieces without
    // triangles take no number.
    std::map<std::string, int> nameUses;
    for (std::size_t p = 0; p < scene.pieces.size(); ++p) {
        const MeshPiece& piece = scene.pieces[p];
        if (piece.mesh.indices.empty())
            continue;   // nothing GL would show
        const int use = ++nameUses[piece.name];
        const std::string name = use > 1 ? piece.name + " " + std::to_string(use) : piece.name;
        const UnitShape shape = unitShapeOf(piece);
        std::string key = name + "\n" + shape.classKey() + "\n" + colourKey(piece.colour, piece.textured);
        if (shape.kind == UnitShape::MESH)   // its own triangles: never the same as another frame's
            key += "\n" + std::to_string(frame) + " " + std::to_string(p);
        auto found = trackIndex_.find(key);
        if (found == trackIndex_.end()) {
            PieceTrack track;
            track.name = name;
            track.shape = shape;
            if (shape.kind == UnitShape::MESH)
                track.ownMesh = piece.mesh;
            for (int k = 0; k < 3; ++k)
                track.colour[k] = piece.colour[k];
            track.textured = piece.textured;
            found = trackIndex_.emplace(key, tracks_.size()).first;
            tracks_.push_back(std::move(track));
        }
        // Looked up by index after any push_back, which may move the tracks in memory; that is
        // also why the map holds indices and not pointers.
        PieceTrack& track = tracks_[found->second];
        // For a new track this also fills the frames before it: a piece first seen in frame 3 gets
        // present 0, 0, 0, 1.
        track.present.resize(frame + 1, 0);
        track.modelFromUnit.resize(frame + 1);
        track.ratio.resize(frame + 1, 0);
        track.present[frame] = 1;
        track.modelFromUnit[frame] = shape.modelFromUnit;
        track.ratio[frame] = shape.ratio;
    }
    // Pads the tracks this frame did not touch, so each per-frame list is as long as views_ when
    // the call returns.
    for (PieceTrack& track : tracks_) {
        track.present.resize(frame + 1, 0);
        track.modelFromUnit.resize(frame + 1);
        track.ratio.resize(frame + 1, 0);
    }
}
