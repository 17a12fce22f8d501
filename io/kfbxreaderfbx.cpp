// The FBX 5 reader: what the version 5 object layout adds to the sections the
// FBX 6 reader walks. Property blocks of one field per property are read by
// the shared property reader; this file reads the Pivots and Limits blocks
// and the character-link fields of models (mapped as io/kfbxfbx5layout.h
// says), hands meshes to the older geometry fields
// (kfbxreaderfbxgeometry.cpp), and keeps the generic persistence, gobo,
// switcher and character blocks as generic objects.
//
// A generic object is a KFbxGenericNode named after the block's object (its
// first value without the kind prefix, or the field name when it has none),
// indexed under its full name so that connections reach it. Its Properties60
// or Properties block is read into it, and each other field of its block that
// has values becomes a user property of type KString of the same name (the
// first instance of a name; blocks inside are not entered) holding the field's values as text,
// joined by "," (numbers of binary files written "%.15g"; raw values left out), so that nothing the
// block says is lost whatever the file's encoding.
#include "io/kfbxreaderfbx.h"

#include <cstdio>
#include <cstring>

#include "base/kalloc.h"
#include "io/fbxfile/kfbx.h"
#include "io/kfbxfbx5layout.h"
#include "io/kfbxformats.h"
#include "io/kfbxreaderfbx6internal.h"
#include "io/kfbxreaderfbxinternal.h"
#include "io/kstreamoptionsfbx.h"
#include "model/kproperty.h"
#include "scene/kfbxgenericnode.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxsdkmanager.h"

using fbx5layout::FieldProperty;

KFbxReader* KFbxCreateReaderFbx(KFbxSdkManager& manager) {
    return KNew<KFbxReaderFbx>(manager);
}

KFbxReaderFbx::KFbxReaderFbx(KFbxSdkManager& manager) : KFbxReaderFbx6(manager) {}

namespace {

bool Is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// A rotation order outside the enumeration is left out: nothing downstream
// has a meaning for it.
bool Acceptable(const KProperty& property, double value) {
    if (!Is(property.GetName(), "RotationOrder")) return true;
    return value >= 0.0 && value < fbx5layout::kRotationOrderCount;
}

// One field onto its property: the whole value by the property's kind, or
// one number into a vector component.
void ReadFieldInto(KFbx& fbx, KObject& properties, const FieldProperty& map) {
    KProperty* property = properties.FindProperty(map.mProperty);
    if (!property || !fbx.FieldReadBegin(map.mField)) return;
    if (fbx.FieldGetRemainingValueCount() > 0) {
        if (map.mComponent >= 0) {
            double v[4] = {0.0, 0.0, 0.0, 1.0};
            property->GetValueAsVector(v);
            v[map.mComponent] = KFbxReadNumber(fbx);
            property->SetValueFromVector(v);
        } else if (property->GetValueKind() == eKindEnum || property->GetValueKind() == eKindInt) {
            const double value = KFbxReadNumber(fbx);
            if (Acceptable(*property, value)) property->SetValueFromInt(static_cast<int>(value));
        } else {
            KFbxReadPropertyValue(fbx, *property, property->GetValueKind());
        }
    }
    fbx.FieldReadEnd();
}

template <size_t N>
void ReadFieldsInto(KFbx& fbx, KObject& properties, const FieldProperty (&table)[N]) {
    for (const FieldProperty& map : table) ReadFieldInto(fbx, properties, map);
}

void ReadPivots(KFbx& fbx, KObject& properties) {
    if (!KFbxEnterBlock(fbx, "Pivots")) return;
    if (fbx.FieldReadI("PivotEnabled", 1) != 0)
        for (const FieldProperty& map : fbx5layout::kPivotVectors) {
            // Only whole vectors: a field cut short leaves the property as it is.
            KProperty* property = properties.FindProperty(map.mProperty);
            if (!property || !fbx.FieldReadBegin(map.mField)) continue;
            double v[4] = {0.0, 0.0, 0.0, 1.0};
            if (KFbxReadDoubles(fbx, v, 3) == 3) property->SetValueFromVector(v);
            fbx.FieldReadEnd();
        }
    KFbxLeaveBlock(fbx);
}

void SetFlag(KObject& properties, const KString& name, bool on) {
    if (KProperty* property = properties.FindProperty(name)) property->SetValueFromBool(on);
}

void SetComponent(KObject& properties, const KString& name, int axis, double value) {
    KProperty* property = properties.FindProperty(name);
    double v[4] = {0.0, 0.0, 0.0, 1.0};
    if (!property || !property->GetValueAsVector(v)) return;
    v[axis] = value;
    property->SetValueFromVector(v);
}

// <letter><axis>Default: minimum on, minimum, maximum on, maximum.
void ReadAxisLimit(KFbx& fbx, KObject& properties, const fbx5layout::LimitChannel& channel,
                   int axis) {
    const char field[] = {
        channel.mLetter, fbx5layout::kAxes[axis], 'D', 'e', 'f', 'a', 'u', 'l', 't', '\0'};
    if (!fbx.FieldReadBegin(field)) return;
    double v[4];
    const int got = KFbxReadDoubles(fbx, v, 4);
    fbx.FieldReadEnd();
    if (got != 4) return;  // a record cut short says nothing for sure
    const KString base(channel.mBase);
    const char letter[2] = {fbx5layout::kAxes[axis], '\0'};
    SetFlag(properties, base + "Min" + letter, v[0] != 0.0);
    SetComponent(properties, base + "Min", axis, v[1]);
    SetFlag(properties, base + "Max" + letter, v[2] != 0.0);
    SetComponent(properties, base + "Max", axis, v[3]);
}

void ReadLimits(KFbx& fbx, KObject& properties) {
    if (!KFbxEnterBlock(fbx, "Limits")) return;
    ReadFieldsInto(fbx, properties, fbx5layout::kLimitScalars);
    for (const fbx5layout::LimitChannel& channel : fbx5layout::kLimitChannels)
        for (int axis = 0; axis < 3; ++axis) ReadAxisLimit(fbx, properties, channel, axis);
    KFbxLeaveBlock(fbx);
}

// ---- Generic objects ----

const char* NameOnly(const char* fullName) {
    const char* sep = std::strstr(fullName, "::");
    return sep ? sep + 2 : fullName;
}

// The values of the selected field as text joined by ",".
KString ValuesText(KFbx& fbx) {
    KString text;
    const int count = fbx.FieldGetValueCount();
    for (int n = 0; n < count; ++n) {
        if (n > 0) text += ",";
        const char type = fbx.FieldGetValueType();
        if (type == 'S') {
            text += fbx.FieldReadString();
        } else if (type == 'R') {
            size_t size = 0;
            fbx.FieldReadRaw(&size);
        } else {
            char number[32];
            std::snprintf(number, sizeof number, "%.15g", KFbxReadNumber(fbx));
            text += number;
        }
    }
    return text;
}

bool IsPropertyBlockName(const char* name) {
    return Is(name, "Properties60") || Is(name, "Properties");
}

// Each plain field of the current block as a KString user property.
void KeepFields(KFbx& fbx, KFbxGenericNode& node) {
    for (int i = 0; i < fbx.FieldGetCount(); ++i) {
        const KString name = fbx.FieldGetName(i);
        if (IsPropertyBlockName(name) || node.GetProperties().FindProperty(name) ||
            !fbx.FieldReadBegin(name, 0))
            continue;
        const bool valued = fbx.FieldGetValueCount() > 0;
        KString text = valued ? ValuesText(fbx) : KString();
        fbx.FieldReadEnd();
        if (!valued) continue;
        KFbxPropertyRef* ref = node.CreateProperty(name, nullptr, eKindString, false, true);
        if (ref && ref->GetProperty()) ref->GetProperty()->SetValueFromString(text);
    }
}

}  // namespace

// The block of the selected field (entered) as a generic object.
bool KFbxKeepGenericObject(KFbxObjectReadContext& c, const char* fieldName, const char* fullName) {
    const char* name = fullName && *fullName ? fullName : fieldName;
    KFbxGenericNode* node = c.mManager.CreateKFbxGenericNode(NameOnly(name));
    if (!node) return c.mReader.Fail(KFbxReader::eUnidentifiedError, "Out of memory reading", name);
    if (!KFbxReadProperties60(c.mFbx, node->GetProperties(), node))
        return c.mReader.Fail(KFbxReader::eFileCorrupted, "Unreadable properties of", name);
    KeepFields(c.mFbx, *node);
    KFbxReadObject entry{eReadGenericNode, node,  nullptr, &node->GetProperties(),
                         nullptr,          false, nullptr};
    return c.mIndex.Add(name, entry) ||
           c.mReader.Fail(KFbxReader::eUnidentifiedError, "Out of memory indexing", name);
}

namespace {

bool IsCharacterBlock(const char* fieldName) {
    static const char* const kNames[] = {"CHARACTER", "CONSTRAINT", "Character", "Constraint"};
    for (const char* n : kNames)
        if (Is(fieldName, n)) return true;
    const size_t length = std::strlen(fieldName);
    return length >= 5 && Is(fieldName + length - 5, "_Ctrl");
}

// Every field with a block of the current level as a generic object.
bool KeepEachObject(KFbxObjectReadContext& c) {
    KFbx& fbx = c.mFbx;
    for (int i = 0; i < fbx.FieldGetCount(); ++i) {
        const KString field = fbx.FieldGetName(i);
        const int count = fbx.FieldGetInstanceCount(field);
        for (int n = 0; n < count && fbx.FieldReadBegin(field, n); ++n) {
            const KString fullName =
                fbx.FieldGetValueType() == 'S' ? KString(fbx.FieldReadString()) : KString();
            bool ok = true;
            if (fbx.FieldReadBlockBegin()) {
                ok = KFbxKeepGenericObject(c, field, fullName);
                fbx.FieldReadBlockEnd();
            }
            fbx.FieldReadEnd();
            if (!ok) return false;
        }
    }
    return true;
}

// A block at the top level: the block itself as one generic object, or, for
// the generic persistence, each object inside it.
bool ReadTopBlock(KFbxObjectReadContext& c, const char* name, bool eachObject) {
    if (!c.mFbx.FieldReadBegin(name, 0)) return true;
    bool ok = true;
    if (c.mFbx.FieldReadBlockBegin()) {
        ok = eachObject ? KeepEachObject(c) : KFbxKeepGenericObject(c, name, name);
        c.mFbx.FieldReadBlockEnd();
    } else if (c.mFbx.GetError().HasError()) {
        ok = c.mReader.Fail(KFbxReader::eFileCorrupted, "Unreadable block", name);
    }
    c.mFbx.FieldReadEnd();
    return ok;
}

}  // namespace

bool KFbxReaderFbx::ReadModelExtras(KFbxObjectReadContext& c, KFbxNode& node,
                                    const char* fullName) {
    KObject& properties = node.GetProperties();
    if (c.mOptions.GetOption(KStreamOptionsFbx::ePivots)) ReadPivots(c.mFbx, properties);
    ReadLimits(c.mFbx, properties);
    ReadFieldsInto(c.mFbx, properties, fbx5layout::kCharacterLink);
    KFbxMesh* mesh = node.GetMesh();
    return !mesh || KFbxReadOlderGeometry(c, *mesh, fullName);
}

bool KFbxReaderFbx::ReadOtherObject(KFbxObjectReadContext& c, const char* fieldName,
                                    const char* fullName, const char*) {
    const KStreamOptionsFbx& o = c.mOptions;
    if (IsCharacterBlock(fieldName))
        return !o.GetOption(KStreamOptionsFbx::eCharacters) ||
               KFbxKeepGenericObject(c, fieldName, fullName);
    if (Is(fieldName, "GoboManager"))
        return !o.GetOption(KStreamOptionsFbx::eGobos) ||
               KFbxKeepGenericObject(c, fieldName, fullName);
    if (Is(fieldName, "Switcher")) return KFbxKeepGenericObject(c, fieldName, fullName);
    return true;
}

bool KFbxReaderFbx::ReadSceneExtras(KFbxObjectReadContext& c) {
    const KStreamOptionsFbx& o = c.mOptions;
    if (o.GetOption(KStreamOptionsFbx::eCharacters) &&
        !ReadTopBlock(c, "SceneGenericPersistence", true))
        return false;
    return !o.GetOption(KStreamOptionsFbx::eGobos) || ReadTopBlock(c, "GoboManager", false);
}
