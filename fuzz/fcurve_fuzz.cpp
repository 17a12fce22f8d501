// Fuzz target of the curve reader: any bytes opened as a field file; every
// block is read as a curve, which is then evaluated and written again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "animation/kfcurve.h"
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

void WalkLevel(KFbx& f, int depth) {
    if (f.FieldGetInstanceCount("Default") > 0 || f.FieldGetInstanceCount("KeyCount") > 0) {
        KFCurve curve;
        curve.FbxRetrieve(&f);
        f.GetError().ClearLastError();
        ExerciseCurve(curve);
    }
    int count = f.FieldGetCount();
    for (int i = 0; i < count; ++i) {
        std::string name = f.FieldGetName(i);
        int instances = f.FieldGetInstanceCount(name.c_str());
        for (int k = 0; k < instances; ++k) {
            if (!f.FieldReadBegin(name.c_str(), k)) continue;
            if (f.FieldReadBlockBegin()) {
                WalkLevel(f, depth + 1);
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
        if (f.ProjectOpenSection(s)) WalkLevel(f, 0);
    }
    return 0;
}
