// Fuzz target of the curve reader: any bytes opened as a field file; every
// block is read as a curve, which is then evaluated and written again.
#include <cstddef>
#include <cstdint>

#include "animation/kfcurve.h"
#include "fuzz/fbx_fuzz_walk.h"
#include "io/fbxfile/kfbx.h"

namespace {

void ExerciseCurve(KFCurve& curve) {
    int count = curve.KeyGetCount();
    if (count > 0) {
        int64_t t0 = curve.KeyGetTime(0).Get();
        int64_t t1 = curve.KeyGetTime(count - 1).Get();
        uint64_t span = static_cast<uint64_t>(t1) - static_cast<uint64_t>(t0);
        int hint = 0;
        for (int i = -4; i <= 68; ++i) {
            uint64_t offset = span / 64 * static_cast<uint64_t>(i);
            curve.Evaluate(KTime(static_cast<int64_t>(static_cast<uint64_t>(t0) + offset)), &hint);
        }
        curve.Evaluate(KTime(INT64_MIN));
        curve.Evaluate(KTime(INT64_MAX));
    }
    for (bool binary : {false, true}) {
        KFbx out;
        if (!out.ProjectCreateMemory(binary, false)) continue;
        out.FieldWriteBegin("Curve");
        out.FieldWriteBlockBegin();
        curve.FbxStore(&out, false, true, binary);
        out.FieldWriteBlockEnd();
        out.FieldWriteEnd();
        out.ProjectClose();
    }
}

// A level holding a curve's fields is read as a curve; its blocks are entered too.
bool VisitLevel(KFbx& f, int) {
    if (f.FieldGetInstanceCount("Default") > 0 || f.FieldGetInstanceCount("KeyCount") > 0) {
        KFCurve curve;
        curve.FbxRetrieve(&f);
        f.GetError().ClearLastError();
        ExerciseCurve(curve);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzOpenAndVisit(data, size, false, VisitLevel);
    return 0;
}
