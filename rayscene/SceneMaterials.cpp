// The parser's materials:
//   material item  = "material" "=" (block | name) | "material" block-with-name
//   material value = block | name | string
// A block starts from the current default and overrides what it names; a
// top-level "material = {...}" makes the result the new default, and a
// "name" binds it for "material = name" later in the file. A colour may be
// "map(FILE)", the file quoted or not.
#include "rayscene/SceneParser.h"

namespace {

// Reads material blocks as patches, values plus a mask of the fields written, which apply() lays
// over a base material. Outside a mesh's per-point list the base is at hand and the merge is made
// at once. default_ and named_ carry state down the file, so a material sees only what stands
// above it. addMaterial() and addPatch() give equal entries one number. A name's place in this
// table is the colour's number and its bit in the mask: diffuse is number 2, mask value 4.
const char* const kColourNames[kMaterialColours] = {"emissive", "ambient", "diffuse", "specular", "reflective",
                                                    "transmissive"};

}  // namespace

void SceneParser::apply(const MaterialPatch& patch, Material& material)
{
    for (int i = 0; i < kMaterialColours; ++i)
        if (patch.set & (1u << i)) {
            material.colour(i) = patch.values.colour(i);
            // The map goes with the colour: a plain colour carries -1 here and so removes a
            // picture the base had.
            material.maps[i] = patch.values.maps[i];
        }
    if (patch.set & SET_SHININESS)
        material.shininess = patch.values.shininess;
    if (patch.set & SET_INDEX)
        material.index = patch.values.index;
}

// Returns the number of an equal material, adding one only when there is none. The numbers index
// records.materials, so the hash table is good for that one SceneRecords only.
std::uint32_t SceneParser::addMaterial(SceneRecords& records, const Material& material)
{
    if (!records.materials.empty() && records.materials.back() == material)
        return std::uint32_t(records.materials.size() - 1);
    const std::size_t hash = hashMaterial(material);
    const auto range = materialsByHash_.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (records.materials[it->second] == material)
            return it->second;
    records.materials.push_back(material);
    const std::uint32_t index = std::uint32_t(records.materials.size() - 1);
    materialsByHash_.emplace(hash, index);
    return index;
}

std::uint32_t SceneParser::addPatch(const MaterialPatch& patch)
{
    const std::size_t hash = hashMaterial(patch.values) * 31 + patch.set;
    const auto range = patchesByHash_.equal_range(hash);
    // The mask is compared too: a field written with its default value still overrides the base, a
    // field left out does not.
    for (auto it = range.first; it != range.second; ++it)
        if (patches_[it->second].set == patch.set && patches_[it->second].values == patch.values)
            return it->second;
    patches_.push_back(patch);
    const std::uint32_t index = std::uint32_t(patches_.size() - 1);
    patchesByHash_.emplace(hash, index);
    return index;
}

bool SceneParser::topLevelMaterial(SceneRecords& records)
{
    advance();
    if (at("{")) {   // a named material
        MaterialPatch patch;
        std::string name;
        const Token where = token_;
        if (!materialBody(records, patch, &name))
            return false;
        if (name.empty())
            return fail("a 'name' field in a material outside a shape", where);
        // A copy, so default_ stays as it was and later changes to it do not reach this name.
        Material m = default_;
        apply(patch, m);
        named_[name] = m;
        return true;
    }
    if (!expect("="))
        return false;
    // default_ is both base and result: a block changes the fields it names, a name replaces it
    // whole.
    return materialValue(records, default_);
}

bool SceneParser::materialValue(SceneRecords& records, Material& material)
{
    if (at("{")) {
        MaterialPatch patch;
        std::string name;
        if (!materialBody(records, patch, &name))
            return false;
        apply(patch, material);
        // The name gets the merged result, base included, not just the fields in the block.
        if (!name.empty())
            named_[name] = material;
        return true;
    }
    const Token where = token_;
    std::string name;
    if (!nameValue(name))
        return fail("'{' or a material's name");
    const auto found = named_.find(name);
    if (found == named_.end())
        return fail("the name of a material defined above", where);
    material = found->second;
    return true;
}

bool SceneParser::materialBody(SceneRecords& records, MaterialPatch& patch, std::string* name)
{
    return block([&](const Token& field) { return expect("=") && materialField(records, field, patch, name); });
}

bool SceneParser::materialField(SceneRecords& records, const Token& field, MaterialPatch& patch, std::string* name)
{
    for (int i = 0; i < kMaterialColours; ++i)
        if (isName(field, kColourNames[i])) {
            patch.set |= 1u << i;
            return colourValue(records, patch.values, i);
        }
    if (isName(field, "shininess")) {
        patch.set |= SET_SHININESS;
        return numberIn(patch.values.shininess, 0, 1e300, "a shininess of 0 or more");
    }
    if (isName(field, "index")) {
        patch.set |= SET_INDEX;
        return numberIn(patch.values.index, 1e-300, 1e300, "a positive index of refraction");
    }
    // Where no name is wanted, as in a mesh's per-point blocks, the field falls through and is
    // skipped with a warning.
    if (isName(field, "name") && name != nullptr)
        return nameValue(*name);
    warnUnknown(field);
    return skipValue();
}

bool SceneParser::colourValue(SceneRecords& records, Material& material, int which)
{
    if (!at("map")) {
        // -1 means no picture; it also undoes a map written earlier for this colour in the same
        // block.
        material.maps[which] = -1;
        return vec(material.colour(which));
    }
    advance();
    // Tested with at() and not expect(), which would move on and have the lexer cut the start of
    // the file name into a token before rawUntil() gets to it.
    if (!at("("))
        return fail("'('");
    // The file name runs to the next ')': unquoted, it may hold any
    // character a path can (dots, slashes), which are not words.
    PictureRecord picture;
    const Token nameToken = lexer_.rawUntil(')');
    picture.place = {nameToken.line, nameToken.column};
    picture.file = lexer_.unquoted(nameToken);
    advance();
    if (picture.file.empty())
        return fail("a picture file's name", nameToken);
    if (!expect(")"))
        return false;
    // Taken before the push, so the first picture is 0; a file named twice gets two records.
    material.maps[which] = int(records.pictures.size());
    records.pictures.push_back(picture);
    return true;
}
