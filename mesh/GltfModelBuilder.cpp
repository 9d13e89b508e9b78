// The glTF model builder: buffer views, accessors, texture and materials.
#include "mesh/GltfModelBuilder.h"

#include "io/Png.h"

#include <algorithm>
#include <limits>

// Packs vertex, index, image and animation data into the single buffer of a tinygltf model and
// records the views, accessors, textures and materials that refer to it by index. Vertex, index
// and embedded image bytes go straight into the buffer through addView. Animation floats gather in
// a separate byte store behind one reserved view, which finishBuffer fills in, so that call comes
// after the last addFloats. Each adding method returns the index of what it appended, and callers
// store these indices in later pieces. base64 stands apart and serves textures kept outside the
// buffer.
std::string base64(const std::vector<unsigned char>& bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four digits for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // Missing bytes at the end count as zero bits, and padding replaces the digits that hold
        // none of the input. The single byte 77 gives the digit values 19 and 16, so "TQ==".
        const unsigned group = unsigned(bytes[i]) << 16 | (left > 1 ? unsigned(bytes[i + 1]) << 8 : 0u)
                               | (left > 2 ? unsigned(bytes[i + 2]) : 0u);
        out += kDigits[(group >> 18) & 63];
        out += kDigits[(group >> 12) & 63];
        out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
        out += left > 2 ? kDigits[group & 63] : '=';
    }
    return out;
}

GltfModelBuilder::GltfModelBuilder(tinygltf::Model& model) : model_(model)
{
    // addView and finishBuffer index buffers[0] without a check, so it must exist from the start.
    model_.buffers.resize(1);
}

// Appends bytes as a new buffer view (4-byte aligned); returns its index.
int GltfModelBuilder::addView(const void* data, std::size_t size, int target)
{
    std::vector<unsigned char>& bytes = model_.buffers[0].data;
    // Padding comes before the offset is read: after 5 bytes the next view starts at 8. Float and
    // 32-bit index accessors need offsets that are multiples of 4.
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = bytes.size();
    view.byteLength = size;
    view.target = target;
    const unsigned char* begin = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), begin, begin + size);
    model_.bufferViews.push_back(view);
    return int(model_.bufferViews.size()) - 1;
}

// Float vectors of `components` each; positions also get their bounds.
int GltfModelBuilder::addFloats(const std::vector<float>& values, int components, bool bounds, int target)
{
    tinygltf::Accessor accessor;
    if (target == 0) {   // animation data: not vertex data, in the one view that names no target
        if (animationView_ < 0) {
            // The empty view reserves an index that accessors can name now; its offset and length
            // are unknown until finishBuffer.
            model_.bufferViews.emplace_back();
            animationView_ = int(model_.bufferViews.size()) - 1;
        }
        accessor.bufferView = animationView_;
        // Relative to the view, not the buffer, so it stays right wherever the view lands. After
        // three key times the next accessor starts at 12.
        accessor.byteOffset = animationBytes_.size();
        const unsigned char* begin = reinterpret_cast<const unsigned char*>(values.data());
        animationBytes_.insert(animationBytes_.end(), begin, begin + values.size() * sizeof(float));
    } else {
        accessor.bufferView = addView(values.data(), values.size() * sizeof(float), target);
    }
    accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    accessor.count = values.size() / std::size_t(components);
    const int types[5] = {0, TINYGLTF_TYPE_SCALAR, TINYGLTF_TYPE_VEC2, TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4};
    accessor.type = types[components];
    if (bounds) {
        // Starting from the opposite extremes lets the first value replace both. The lower one is
        // -max() because min() of a floating type is the smallest positive normal number.
        accessor.minValues.assign(std::size_t(components), std::numeric_limits<double>::max());
        accessor.maxValues.assign(std::size_t(components), -std::numeric_limits<double>::max());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::size_t c = i % std::size_t(components);
            accessor.minValues[c] = std::min(accessor.minValues[c], double(values[i]));
            accessor.maxValues[c] = std::max(accessor.maxValues[c], double(values[i]));
        }
    }
    model_.accessors.push_back(accessor);
    return int(model_.accessors.size()) - 1;
}

// Triangle indices, 16-bit when the vertices allow it.
int GltfModelBuilder::addIndices(const std::vector<std::uint32_t>& indices, std::size_t vertexCount)
{
    tinygltf::Accessor accessor;
    // With 65535 vertices the highest index is 65534, which keeps 65535 free: glTF bars it as an
    // index because it is the primitive restart value. Narrowing loses nothing as long as every
    // index is below vertexCount.
    if (vertexCount <= 65535) {
        std::vector<std::uint16_t> shortIndices(indices.begin(), indices.end());
        accessor.bufferView = addView(shortIndices.data(), shortIndices.size() * 2,
                                      TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        accessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
    } else {
        accessor.bufferView = addView(indices.data(), indices.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        accessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    }
    accessor.count = indices.size();
    accessor.type = TINYGLTF_TYPE_SCALAR;
    model_.accessors.push_back(accessor);
    return int(model_.accessors.size()) - 1;
}

// The ground's texture, linear filtering like GL's: the PNG in the
// buffer, or (`dataUri` given) as a data URI for the image writer.
int GltfModelBuilder::addTexture(const GroundTexture& texture, std::string* dataUri)
{
    const std::vector<unsigned char> png = encodePng(texture.width, texture.height, texture.rgb);
    // Leaving before anything is appended keeps the model unchanged, and material takes the -1 as
    // no texture.
    if (png.empty())
        return -1;
    tinygltf::Image image;
    image.mimeType = "image/png";
    if (dataUri != nullptr) {
        image.name = "ground";   // tinygltf hands a named image without a buffer view to the image writer
        *dataUri = "data:image/png;base64," + base64(png);
    } else {
        // Target 0 here only means the view names no use; unlike addFloats, addView still writes
        // the bytes into the buffer at once.
        image.bufferView = addView(png.data(), png.size(), 0);
    }
    model_.images.push_back(image);
    tinygltf::Sampler sampler;
    sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
    sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
    model_.samplers.push_back(sampler);
    tinygltf::Texture gltfTexture;
    gltfTexture.source = int(model_.images.size()) - 1;
    gltfTexture.sampler = int(model_.samplers.size()) - 1;
    model_.textures.push_back(gltfTexture);
    return int(model_.textures.size()) - 1;
}

// One material per colour and texture; GL lights both sides and culls nothing.
int GltfModelBuilder::material(const float colour[3], int texture)
{
    // Colours match by exact float value, so two that differ in the last bit get separate
    // materials.
    const auto key = std::make_tuple(colour[0], colour[1], colour[2], texture);
    const auto found = materials_.find(key);
    if (found != materials_.end())
        return found->second;
    tinygltf::Material material;
    // The number counts all materials so far, textured ones too: a plain colour made after the
    // ground is "colour 2".
    material.name = texture >= 0 ? "ground" : "colour " + std::to_string(materials_.size() + 1);
    material.pbrMetallicRoughness.baseColorFactor = {colour[0], colour[1], colour[2], 1.0};
    material.pbrMetallicRoughness.metallicFactor = 0;
    material.pbrMetallicRoughness.roughnessFactor = 1;
    material.pbrMetallicRoughness.baseColorTexture.index = texture;   // GL modulates it by the colour
    material.doubleSided = true;
    model_.materials.push_back(material);
    const int index = int(model_.materials.size()) - 1;
    materials_[key] = index;
    return index;
}

// Runs once, after all animation data is in: the byte store is emptied here, so a second call
// would set the view's length to 0.
void GltfModelBuilder::finishBuffer()
{
    std::vector<unsigned char>& bytes = model_.buffers[0].data;
    // Aligns the start of the animation view. Its bytes are whole floats, so the buffer's end
    // stays a multiple of 4 after they are appended.
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    if (animationView_ >= 0) {
        tinygltf::BufferView& view = model_.bufferViews[std::size_t(animationView_)];
        view.buffer = 0;
        view.byteOffset = bytes.size();
        view.byteLength = animationBytes_.size();
        view.target = 0;
        bytes.insert(bytes.end(), animationBytes_.begin(), animationBytes_.end());
        animationBytes_.clear();
    }
}
