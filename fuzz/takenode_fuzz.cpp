// Fuzz target of the take-node reader: any bytes opened as a field file; every
// block holding "Channel" fields is read as a take node, whose interval is then
// taken and which is written again in both encodings.
#include <cstddef>
#include <cstdint>

#include "animation/kfbxtakenodecontainer.h"
#include "fuzz/fbx_fuzz_walk.h"
#include "io/fbxfile/kfbx.h"

namespace {

void ExerciseTake(const KFbxTakeNode& take) {
    KTime start = KTIME_INFINITE, stop = KTIME_MINUS_INFINITE;
    take.GetAnimationInterval(start, stop);
    for (bool binary : {false, true}) {
        KFbx out;
        if (!out.ProjectCreateMemory(binary, false)) continue;
        out.FieldWriteBegin("Take");
        out.FieldWriteBlockBegin();
        take.FbxStore(&out, binary, false);
        out.FieldWriteBlockEnd();
        out.FieldWriteEnd();
        out.ProjectClose();
    }
}

// A level holding "Channel" fields is read as a take node (and not entered further).
bool VisitLevel(KFbx& f, int) {
    if (f.FieldGetInstanceCount("Channel") == 0) return true;
    KFbxTakeNode take("Take");
    take.FbxRetrieve(&f);
    f.GetError().ClearLastError();
    ExerciseTake(take);
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzOpenAndVisit(data, size, false, VisitLevel);
    return 0;
}
