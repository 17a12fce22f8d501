#pragma once
// Shared body of the field-file fuzz targets: open the bytes, then visit every
// section and every level (the top level and the inside of every block).
#include <cstddef>
#include <cstdint>
#include <string>

#include "io/fbxfile/kfbx.h"

// Calls visit(f, depth) on the current level, then enters the block of every
// instance and does the same there. A visit that returns false keeps the walk
// out of the blocks of its level.
template <class Visit>
void FuzzVisitLevels(KFbx& f, Visit& visit, int depth = 0) {
    if (!visit(f, depth)) return;
    int count = f.FieldGetCount();
    for (int i = 0; i < count; ++i) {
        std::string name = f.FieldGetName(i);  // copied: later reads reuse the text
        int instances = f.FieldGetInstanceCount(name.c_str());
        for (int k = 0; k < instances; ++k) {
            if (!f.FieldReadBegin(name.c_str(), k)) continue;
            if (f.FieldReadBlockBegin()) {
                FuzzVisitLevels(f, visit, depth + 1);
                f.FieldReadBlockEnd();
            }
            f.FieldReadEnd();
        }
    }
}

// Opens the bytes (strict or lenient header check) and visits every section.
template <class Visit>
void FuzzOpenAndVisit(const uint8_t* data, size_t size, bool strict, Visit visit) {
    KFbx f;
    KFbxHeaderRecord h;
    if (!f.ProjectOpenMemory(data, size, &h, strict)) return;
    for (int s = 0; s < f.ProjectGetSectionCount(); ++s) {
        f.GetError().ClearLastError();
        if (f.ProjectOpenSection(s)) FuzzVisitLevels(f, visit);
    }
}

inline void FuzzReadValues(KFbx& f, const char* name, int instance) {
    // Each pass re-selects the instance and reads all values one way.
    for (int pass = 0; pass < 9; ++pass) {
        if (!f.FieldReadBegin(name, instance)) return;
        int n = f.FieldGetValueCount();
        if (pass >= 7) {  // the array forms, in small chunks
            double d[7];
            int k[7];
            while (pass == 7 ? f.FieldReadDoubles(d, 7) > 0 : f.FieldReadInts(k, 7) > 0) {
            }
            continue;
        }
        for (int v = 0; v <= n; ++v) {
            f.FieldGetValueType();
            f.FieldGetRemainingValueCount();
            int size = 0;
            switch (pass) {
                case 0:
                    f.FieldReadChar();
                    break;
                case 1:
                    f.FieldReadInt();
                    break;
                case 2:
                    f.FieldReadInt64();
                    break;
                case 3:
                    f.FieldReadDouble();
                    break;
                case 4:
                    f.FieldReadString();
                    break;
                case 5:
                    f.FieldReadRaw(&size);
                    break;
                default:
                    f.FieldReadTime();
                    break;
            }
        }
    }
}

// Every value of every instance of the current level, through every read operation.
inline bool FuzzReadLevel(KFbx& f, int) {
    int count = f.FieldGetCount();
    for (int i = 0; i < count; ++i) {
        std::string name = f.FieldGetName(i);
        int instances = f.FieldGetInstanceCount(name.c_str());
        for (int k = 0; k < instances; ++k) FuzzReadValues(f, name.c_str(), k);
    }
    return true;
}

inline void FuzzOpenAndWalk(const uint8_t* data, size_t size, bool strict) {
    FuzzOpenAndVisit(data, size, strict, FuzzReadLevel);
}
