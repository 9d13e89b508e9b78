// Counting a frame's records: one draw captured as meshes, the ray
// scene's records and the OBJ's lines counted from it.
#include "capture/FrameCount.h"

#include "capture/HeadlessScene.h"
#include "capture/PosedRange.h"
#include "mesh/CapturedScene.h"
#include "mesh/ObjWriter.h"
#include "ranges/FrameContents.h"
#include "ranges/RangePlan.h"

std::string frameContentsText(HeadlessScene& scene, const RangePlan& plan)
{
    std::string error;
    if (!scene.createContext(&error))
        return "error " + error + "\n";
    if (plan.posed != nullptr)
        scene.restoreState(plan.posed->startOf(0));
    scene.primeContext();
    CapturedScene captured;
    if (!scene.captureMesh(captured, &error))
        return "error " + error + "\n";
    int records = 0;
    for (const MeshPiece& piece : captured.pieces)
        records += piece.shape.kind != ShapeKind::BOX ? 1 : 0;   // the ground slab is no record
    std::string text = "ray " + std::to_string(records) + "\n";
    const ObjTexts texts = objTexts(captured, "frame.obj");
    for (const auto& line : countLinesByFirstWord(texts.obj))
        text += "obj " + line.first + " " + std::to_string(line.second) + "\n";
    for (const auto& line : countLinesByFirstWord(texts.mtl))
        text += "mtl " + line.first + " " + std::to_string(line.second) + "\n";
    return text + "end\n";
}
