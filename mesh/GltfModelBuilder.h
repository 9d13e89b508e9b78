// Filling a tinygltf model piece by piece: one buffer growing by 4-byte
// aligned views, float and index accessors, the ground texture, one material
// per colour. tinygltf does the format's bookkeeping; this keeps ours short.
#pragma once

#include "mesh/CapturedScene.h"

#include <tiny_gltf.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

class GltfModelBuilder {
public:
    explicit GltfModelBuilder(tinygltf::Model& model);

    // Appends bytes as a new buffer view; returns its index.
    int addView(const void* data, std::size_t size, int target);
    // Float vectors of `components` (1 to 4) each; with `bounds`, also their
    // minimum and maximum (required for positions and key times). `target`:
    // the view's, 0 for none: animation data, which all goes into one view
    // (placed in the buffer by finishBuffer) rather than a view each.
    int addFloats(const std::vector<float>& values, int components, bool bounds,
                  int target = TINYGLTF_TARGET_ARRAY_BUFFER);
    // Triangle indices, 16-bit when the vertices allow it.
    int addIndices(const std::vector<std::uint32_t>& indices, std::size_t vertexCount);
    // The ground's texture, linear filtering like GL's: the PNG in the
    // buffer, or (`dataUri` given) as a data URI for the image writer.
    // -1 when it cannot be encoded.
    int addTexture(const GroundTexture& texture, std::string* dataUri);
    // The material of a colour and texture (-1: none), made on first use.
    int material(const float colour[3], int texture);
    // Places the animation data's view, then pads the buffer to a multiple
    // of 4 bytes.
    void finishBuffer();

private:
    tinygltf::Model& model_;
    int animationView_ = -1;                   // the view every animation accessor lies in
    std::vector<unsigned char> animationBytes_;   // its bytes, until finishBuffer
    std::map<std::tuple<float, float, float, int>, int> materials_;
};

// Standard base64 with padding, for data URIs.
std::string base64(const std::vector<unsigned char>& bytes);
