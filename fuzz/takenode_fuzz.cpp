// Fuzz target of the take-node reader: any bytes opened as a field file; every
// block holding "Channel" fields is read as a take node, whose interval is then
// taken and which is written again in both encodings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "animation/kfbxtakenodecontainer.h"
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

void WalkLevel(KFbx& f) {
    if (f.FieldGetInstanceCount("Channel") > 0) {
        KFbxTakeNode take("Take");
        take.FbxRetrieve(&f);
        f.GetError().ClearLastError();
        ExerciseTake(take);
        return;
    }
    int count = f.FieldGetCount();
    for (int i = 0; i < count; ++i) {
        std::string name = f.FieldGetName(i);
        int instances = f.FieldGetInstanceCount(name.c_str());
        for (int k = 0; k < instances; ++k) {
            if (!f.FieldReadBegin(name.c_str(), k)) continue;
            if (f.FieldReadBlockBegin()) {
                WalkLevel(f);
                f.FieldReadBlockEnd();
            }
            f.FieldReadEnd();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KFbx f;
    if (!f.ProjectOpenMemory(data, size, nullptr, false)) return 0;
    for (int s = 0; s < f.ProjectGetSectionCount(); ++s) {
        f.GetError().ClearLastError();
        if (f.ProjectOpenSection(s)) WalkLevel(f);
    }
    return 0;
}
