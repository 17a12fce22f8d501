#pragma once
// The model fields of the version 5 (FBX 5 / 5.8) object layout and the node
// properties they carry, shared by the reader and the writer so that both
// sides agree on one mapping.
//
// Pivots block (read when the pivots option is on):
//   Version            100
//   Package            not kept (no counterpart in the node); written 0
//   PivotEnabled       0 says the vectors below are stored but switched off:
//                      they are then not applied, so the node moves as the
//                      writing program showed it; written 1
//   TranslationOffset  "RotationOffset" (the translation offset that starts
//                      the pivot chain)
//   RotationPivot, PreRotation, PostRotation, ScalingPivot: the node
//                      properties of the same names
//
// Limits block:
//   TAuto, RAuto, SAuto      not kept (automatic limits); written 0
//   TEnable, REnable, SEnable "TranslationActive", "RotationActive",
//                            "ScalingActive"
//   TXDefault ... SZDefault  one field per channel and axis holding four
//                            values: minimum on (0/1), minimum, maximum on
//                            (0/1), maximum; e.g. RYDefault sets
//                            "RotationMinY", "RotationMin"[1], "RotationMaxY"
//                            and "RotationMax"[1]
//   RType                    "RotationOrder" (0 to 6; other values ignored)
//   RClampType, RXAxis, RYAxis, RZAxis  not kept; written 0
//   AxisLen                  "AxisLen"
//
// Character-link fields, directly in the Model block: the link describes
// the rotation of the node's bone in its character, which the node holds
// itself; the fields naming the character slot and its offsets (LINK, NAME,
// TOFFSETX ... SOFFSETZ, PARENTROFFSETX ... PARENTROFFSETZ, POST) have no
// counterpart in the scene and are not kept. Read only, never written: the
// Limits block carries the same values.
//   ORDER          "RotationOrder"
//   AXISLEN        "AxisLen"
//   ROTATIONSPACE  "RotationSpaceForLimitOnly"
//   XMINENABLE ... ZMAXENABLE  "RotationMinX" ... "RotationMaxZ"
//   XMIN ... ZMAX  the components of "RotationMin" and "RotationMax"
#include "base/kexport.h"

namespace fbx5layout {

// A field of the layout and the node property it carries; `mComponent` is
// the vector component a one-number field sets, -1 for the whole value.
struct NVX_API FieldProperty {
    const char* mField;
    const char* mProperty;
    int mComponent;
};

constexpr FieldProperty kPivotVectors[] = {{"TranslationOffset", "RotationOffset", -1},
                                           {"RotationPivot", "RotationPivot", -1},
                                           {"PreRotation", "PreRotation", -1},
                                           {"PostRotation", "PostRotation", -1},
                                           {"ScalingPivot", "ScalingPivot", -1}};

constexpr FieldProperty kLimitScalars[] = {{"TEnable", "TranslationActive", -1},
                                           {"REnable", "RotationActive", -1},
                                           {"SEnable", "ScalingActive", -1},
                                           {"RType", "RotationOrder", -1},
                                           {"AxisLen", "AxisLen", -1}};

// The channels of the TXDefault ... SZDefault fields: the field letter and
// the base of the property names ("<base>Min", "<base>MinX", ...).
struct NVX_API LimitChannel {
    char mLetter;
    const char* mBase;
};
constexpr LimitChannel kLimitChannels[] = {
    {'T', "Translation"}, {'R', "Rotation"}, {'S', "Scaling"}};
constexpr char kAxes[] = "XYZ";

constexpr FieldProperty kCharacterLink[] = {{"ORDER", "RotationOrder", -1},
                                            {"AXISLEN", "AxisLen", -1},
                                            {"ROTATIONSPACE", "RotationSpaceForLimitOnly", -1},
                                            {"XMINENABLE", "RotationMinX", -1},
                                            {"YMINENABLE", "RotationMinY", -1},
                                            {"ZMINENABLE", "RotationMinZ", -1},
                                            {"XMAXENABLE", "RotationMaxX", -1},
                                            {"YMAXENABLE", "RotationMaxY", -1},
                                            {"ZMAXENABLE", "RotationMaxZ", -1},
                                            {"XMIN", "RotationMin", 0},
                                            {"YMIN", "RotationMin", 1},
                                            {"ZMIN", "RotationMin", 2},
                                            {"XMAX", "RotationMax", 0},
                                            {"YMAX", "RotationMax", 1},
                                            {"ZMAX", "RotationMax", 2}};

// Rotation orders run from 0 (Euler XYZ) to 6 (Spheric XYZ).
constexpr int kRotationOrderCount = 7;

}  // namespace fbx5layout
