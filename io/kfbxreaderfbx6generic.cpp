// Objects the FBX 6 reader keeps generically (characters, constraints,
// control set plugs, character poses), the scene information, and the
// keeping of fields as read.
#include <charconv>
#include <cstdint>
#include <cstring>

#include "io/fbxfile/kfbx.h"
#include "io/kfbxreaderfbx6.h"
#include "io/kfbxreaderfbx6internal.h"
#include "scene/kfbxgenericobject.h"
#include "scene/kfbxkeptfield.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsceneinfo.h"
#include "scene/kfbxsdkmanager.h"

namespace {

// ASCII values all read as text: a whole integer is kept as an int (int64
// when it does not fit), a whole number as a double, anything else as a
// string. (Quoted digits thus come back as a number: the text is the same.)
bool KeepAsciiValue(KFbxKeptField& field, const char* text) {
    const char* end = text + std::strlen(text);
    const char* digits = text < end && (*text == '-' || *text == '+') ? text + 1 : text;
    bool integer = digits < end;
    for (const char* p = digits; p < end && integer; ++p) integer = *p >= '0' && *p <= '9';
    if (integer) {
        int64_t v = 0;
        auto r = std::from_chars(digits, end, v);
        if (r.ec == std::errc() && r.ptr == end) {
            if (*text == '-') v = -v;
            if (v >= INT32_MIN && v <= INT32_MAX) return field.AddInt(int(v));
            return field.AddInt64(v);
        }
    }
    // Only digits, signs, points and exponents: "inf", "nan" and hexadecimal
    // forms stay strings.
    bool number = text < end;
    for (const char* p = text; p < end && number; ++p)
        number = (*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.' || *p == 'e' ||
                 *p == 'E';
    if (number) {
        double d = 0.0;
        const char* from = *text == '+' ? text + 1 : text;
        auto r = std::from_chars(from, end, d);
        if (r.ec == std::errc() && r.ptr == end) return field.AddDouble(d);
    }
    return field.AddString(text);
}

bool KeepValue(KFbx& fbx, KFbxKeptField& field) {
    if (!fbx.IsBinary()) return KeepAsciiValue(field, fbx.FieldReadString());
    switch (fbx.FieldGetValueType()) {
        case 'C':
            return field.AddChar(fbx.FieldReadChar());
        case 'I':
            return field.AddInt(fbx.FieldReadInt());
        case 'L':
            return field.AddInt64(fbx.FieldReadInt64());
        case 'F':
        case 'D':
            return field.AddDouble(fbx.FieldReadDouble());
        case 'R': {
            size_t size = 0;
            const void* data = fbx.FieldReadRaw(&size);
            if (size > size_t(INT32_MAX)) return true;  // left out
            return field.AddRaw(data, int(size));
        }
        default:
            return field.AddString(fbx.FieldReadString());
    }
}

// Names both encodings carry and read back as the same name.
bool Keepable(const char* name) {
    const size_t n = std::strlen(name);
    if (n == 0 || n > 255) return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        if (*p <= ' ' || *p >= 127 || std::strchr("\"{}:;,", *p)) return false;
    return true;
}

bool Skipped(const char* name, const char* const* skip) {
    for (; skip && *skip; ++skip)
        if (std::strcmp(name, *skip) == 0) return true;
    return false;
}

bool OutOfMemory(KFbxObjectReadContext& c, const char* fullName) {
    return c.mReader.Fail(KFbxReader::eUnidentifiedError, "Out of memory reading", fullName);
}

bool Unreadable(KFbxObjectReadContext& c, const char* fullName) {
    return c.mReader.Fail(KFbxReader::eFileCorrupted, "Unreadable block of object", fullName);
}

// The selected field: its values, and its block when it has one.
bool KeepField(KFbxObjectReadContext& c, KFbxKeptField& field, const char* fullName) {
    if (!KFbxKeepValues(c.mFbx, field)) return OutOfMemory(c, fullName);
    if (!c.mFbx.FieldReadBlockBegin())
        return !c.mFbx.GetError().HasError() || Unreadable(c, fullName);
    field.SetHasBlock(true);
    const bool ok = KFbxKeepBlock(c, field.GetChildren(), nullptr, nullptr, fullName);
    c.mFbx.FieldReadBlockEnd();
    return ok;
}

}  // namespace

bool KFbxKeepValues(KFbx& fbx, KFbxKeptField& field) {
    // The values present are read, whatever count the record gave; a value
    // that does not advance the field ends it.
    for (int left = fbx.FieldGetRemainingValueCount(); left > 0;) {
        if (!KeepValue(fbx, field)) return false;
        const int now = fbx.FieldGetRemainingValueCount();
        if (now >= left) break;
        left = now;
    }
    return true;
}

bool KFbxKeepBlock(KFbxObjectReadContext& c, KFbxKeptFieldList& list, const char* const* skip,
                   int* skipAt, const char* fullName) {
    KFbx& fbx = c.mFbx;
    for (int i = 0; i < fbx.FieldGetCount(); ++i) {
        const char* name = fbx.FieldGetName(i);  // valid until the level is left
        if (Skipped(name, skip)) {
            if (skipAt && *skipAt < 0) *skipAt = list.GetCount();
            continue;
        }
        if (!Keepable(name)) {
            c.mReader.Mend("Field of a name no file can carry left out in", fullName);
            continue;
        }
        const int count = fbx.FieldGetInstanceCount(name);
        for (int n = 0; n < count && fbx.FieldReadBegin(name, n); ++n) {
            KFbxKeptField* field = list.Add(name);
            const bool ok = field ? KeepField(c, *field, fullName) : OutOfMemory(c, fullName);
            fbx.FieldReadEnd();
            if (!ok) return false;
        }
    }
    return true;
}

bool KFbxReadGenericObject(KFbxObjectReadContext& c, const char* fieldName, const char* fullName,
                           const char* subType) {
    // The full name's prefix (up to its first "::") is kept as the file has it.
    const char* sep = std::strstr(fullName, "::");
    KString prefix = sep ? KString(fullName, int(sep + 2 - fullName)) : KString("");
    KFbxGenericObject* object =
        c.mManager.CreateKFbxGenericObject(fieldName, sep ? sep + 2 : fullName, subType, prefix);
    if (!object) return OutOfMemory(c, fullName);
    if (!KFbxReadProperties60(c.mFbx, object->GetProperties(), object, nullptr,
                              &object->GetKeptProperties()))
        return c.mReader.Fail(KFbxReader::eFileCorrupted, "Unreadable properties of", fullName);
    static const char* const kSkip[] = {"Properties60", nullptr};
    int at = -1;
    if (!KFbxKeepBlock(c, object->GetFields(), kSkip, &at, fullName)) return false;
    object->SetPropertiesPosition(at < 0 ? object->GetFields().GetCount() : at);
    if (!c.mScene.AddGenericObject(object)) return OutOfMemory(c, fullName);
    KFbxReadObject entry{
        eReadGenericObject, object, nullptr, &object->GetProperties(), nullptr, false, nullptr};
    return c.mIndex.Add(fullName, entry) || OutOfMemory(c, fullName);
}

namespace {

void ReadMetaData(KFbx& fbx, KFbxSceneMetaData& m) {
    if (!fbx.FieldReadBegin("MetaData")) return;
    if (fbx.FieldReadBlockBegin()) {
        m.mVersion = fbx.FieldReadI("Version", m.mVersion);
        m.mTitle = fbx.FieldReadS("Title", "");
        m.mSubject = fbx.FieldReadS("Subject", "");
        m.mAuthor = fbx.FieldReadS("Author", "");
        m.mKeywords = fbx.FieldReadS("Keywords", "");
        m.mRevision = fbx.FieldReadS("Revision", "");
        m.mComment = fbx.FieldReadS("Comment", "");
        fbx.FieldReadBlockEnd();
    }
    fbx.FieldReadEnd();
}

}  // namespace

bool KFbxReadSceneInfo(KFbxObjectReadContext& c, const char* fullName, const char* subType) {
    if (c.mSceneInfoRead) {
        c.mReader.Mend("Scene information after the first left out:", fullName);
        return true;
    }
    const char* sep = std::strstr(fullName, "::");
    KFbxSceneInfo* info = c.mManager.CreateKFbxSceneInfo(sep ? sep + 2 : fullName);
    if (!info) return OutOfMemory(c, fullName);
    KFbx& fbx = c.mFbx;
    info->SetType(fbx.FieldReadS("Type", subType));
    info->SetVersion(fbx.FieldReadI("Version", info->GetVersion()));
    ReadMetaData(fbx, info->GetMetaData());
    c.mScene.SetSceneInfo(info);  // the scene owns it from here on
    c.mSceneInfoRead = true;
    if (!KFbxReadProperties60(fbx, info->GetProperties(), info, nullptr,
                              &info->GetKeptProperties()))
        return c.mReader.Fail(KFbxReader::eFileCorrupted, "Unreadable properties of", fullName);
    static const char* const kSkip[] = {"Type", "Version", "MetaData", "Properties60", nullptr};
    if (!KFbxKeepBlock(c, info->GetFields(), kSkip, nullptr, fullName)) return false;
    KFbxReadObject entry{eReadSceneInfo, info,  nullptr, &info->GetProperties(),
                         nullptr,        false, nullptr};
    return c.mIndex.Add(fullName, entry) || OutOfMemory(c, fullName);
}
