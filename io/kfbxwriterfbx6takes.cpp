// The FBX 6 writer's Takes block: one Take per take of the scene, holding the
// curve nodes of every object animated in it.
#include "animation/kfbxtakenodecontainer.h"
#include "base/kprogress.h"
#include "io/fbxfile/kfbx.h"
#include "io/kfbxwriterfbx6internal.h"
#include "scene/kfbxgenericnode.h"
#include "scene/kfbxgenericobject.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxtexture.h"

namespace fbx6w {

// Spaces and tabs become underscores and ".tak" is appended, so "Walk cycle" gives
// "Walk_cycle.tak". A null name is treated as empty and gives ".tak".
KString TakeFileName(const char* takeName) {
    KString name(takeName ? takeName : "");
    for (int i = 0; i < name.GetLen(); ++i)
        if (name[i] == ' ' || name[i] == '\t') name[i] = '_';
    name += ".tak";
    return name;
}

// Falls back to KFbxTakeNode::kDefaultName when the scene's current take name is null or empty, so
// the Current field is never written empty.
const char* CurrentTakeName(const Content& c) {
    const char* name = c.mScene.GetCurrentTakeName();
    return name && *name ? name : KFbxTakeNode::kDefaultName;
}

namespace {

// Null when the object has no take node of that name; callers use this to skip objects not
// animated in the take.
const KFbxTakeNode* FindTake(KFbxTakeNodeContainer& object, const char* takeName) {
    int index = object.FindTakeNode(takeName);
    return index >= 0 ? object.GetTakeNode(index) : nullptr;
}

// Every listed object with a take node of that name passes the running start and stop to
// GetAnimationInterval. The call comes before the ||, so it runs for every such object, and found
// stays true once any call returns true.
template <class T>
void Widen(KBlockArrayOf<T*>& list, const char* takeName, KTime& start, KTime& stop, bool& found) {
    for (int i = 0; i < list.GetCount(); ++i)
        if (const KFbxTakeNode* take = FindTake(*list[i], takeName))
            found = take->GetAnimationInterval(start, stop) || found;
}

}  // namespace

void TakeInterval(Content& c, const char* takeName, KTime& start, KTime& stop) {
    // The interval starts inverted, with start at plus infinity and stop at minus infinity, so the
    // first interval reported replaces both ends.
    start = KTIME_INFINITE;
    stop = KTIME_MINUS_INFINITE;
    bool found = false;
    Widen(c.mModels, takeName, start, stop, found);
    Widen(c.mGenericNodes, takeName, start, stop, found);
    Widen(c.mMaterials, takeName, start, stop, found);
    Widen(c.mTextures, takeName, start, stop, found);
    Widen(c.mCharacterPoses, takeName, start, stop, found);
    Widen(c.mControlSetPlugs, takeName, start, stop, found);
    Widen(c.mConstraints, takeName, start, stop, found);
    // When no object reports an interval, both ends become the default KTime rather than the
    // inverted infinities, which would otherwise be written out.
    if (!found) start = stop = KTime();
}

// The spans are local start, local stop, reference start and reference stop. For example, with
// neither span set in the take info and animation from 0 to 100, the result is 0, 100, 0, 100.
void TakeSpans(Content& c, const KFbxTakeInfo& info, KTime spans[4]) {
    if (info.mLocalTimeSpan.mSet) {
        spans[0] = info.mLocalTimeSpan.mStart;
        spans[1] = info.mLocalTimeSpan.mStop;
    } else {
        TakeInterval(c, info.mName.Buffer(), spans[0], spans[1]);
    }
    // An unset reference span copies the local span, whether that span came from the take info or
    // was computed.
    spans[2] = info.mReferenceTimeSpan.mSet ? info.mReferenceTimeSpan.mStart : spans[0];
    spans[3] = info.mReferenceTimeSpan.mSet ? info.mReferenceTimeSpan.mStop : spans[1];
}

namespace {

KString AnimatedName(const KFbxObject& object) {
    return ObjectName(object);
}
KString AnimatedName(const KFbxGenericNode& node) {
    return GenericNodeName(node);
}

// Writes one block per object animated in the take, naming it by kind and by AnimatedName, with
// the take node stored inside. The banner goes out only before the first such object, so a kind
// with nothing animated writes nothing at all.
template <class T>
void WriteAnimated(Content& c, KBlockArrayOf<T*>& list, const char* kind, const char* banner,
                   const char* takeName) {
    KFbx& f = c.mFile;
    bool bannerWritten = false;
    for (int i = 0; i < list.GetCount(); ++i) {
        const KFbxTakeNode* take = FindTake(*list[i], takeName);
        if (!take) continue;
        if (!bannerWritten) {
            WriteBanner(f, banner, 66);
            bannerWritten = true;
        }
        f.FieldWriteBegin(kind);
        f.FieldWriteString(AnimatedName(*list[i]).Buffer());
        f.FieldWriteBlockBegin();
        take->FbxStore(&f);
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
    }
}

// The generic objects animated in the take, each under its kind's name.
void WriteAnimatedGeneric(Content& c, const char* takeName) {
    KFbx& f = c.mFile;
    bool bannerWritten = false;
    // The three families share one "Constraints animation" banner, written before the first
    // animated object of any of them. Each block is named by the object's own kind name and full
    // name.
    for (int family : {KFbxGenericObject::eCHARACTER_POSE, KFbxGenericObject::eCONTROL_SET_PLUG,
                       KFbxGenericObject::eCONSTRAINT}) {
        for (KFbxGenericObject* object : c.Generics(family)) {
            const KFbxTakeNode* take = FindTake(*object, takeName);
            if (!take) continue;
            if (!bannerWritten) {
                WriteBanner(f, "Constraints animation", 66);
                bannerWritten = true;
            }
            f.FieldWriteBegin(object->GetKindName());
            f.FieldWriteString(object->GetFullName());
            f.FieldWriteBlockBegin();
            take->FbxStore(&f);
            f.FieldWriteBlockEnd();
            f.FieldWriteEnd();
        }
    }
}

void WriteTimeSpan(KFbx& f, const char* name, KTime start, KTime stop) {
    f.FieldWriteBegin(name);
    f.FieldWriteTime(start);
    f.FieldWriteTime(stop);
    f.FieldWriteEnd();
}

// The progress bar advances once per take, before anything is written. Spans are computed before
// the Take block opens, because TakeSpans may scan every animated object list.
void WriteTake(Content& c, const KFbxTakeInfo& info) {
    KFbx& f = c.mFile;
    const char* name = info.mName.Buffer();
    KString text("Storing take ");
    text += name;
    c.mProgress.Step(text.Buffer());
    KTime spans[4];
    TakeSpans(c, info, spans);
    f.FieldWriteBegin("Take");
    f.FieldWriteString(name);
    f.FieldWriteBlockBegin();
    f.FieldWriteS("FileName", TakeFileName(name).Buffer());
    WriteTimeSpan(f, "LocalTime", spans[0], spans[1]);
    WriteTimeSpan(f, "ReferenceTime", spans[2], spans[3]);
    // Comments is written only when the take has a description.
    if (!info.mDescription.IsEmpty()) f.FieldWriteS("Comments", info.mDescription.Buffer());
    // Animated objects follow the header fields in a fixed order: models, generic nodes, textures,
    // materials, then the generic families.
    WriteAnimated(c, c.mModels, "Model", "Models animation", name);
    WriteAnimated(c, c.mGenericNodes, "GenericNode", "Generic nodes animation", name);
    WriteAnimated(c, c.mTextures, "Texture", "Textures animation", name);
    WriteAnimated(c, c.mMaterials, "Material", "Materials animation", name);
    WriteAnimatedGeneric(c, name);
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

}  // namespace

// A cancel stops the loop between takes. The Takes block is still closed, so the file stays well
// formed but the remaining takes are missing.
void WriteTakes(Content& c) {
    KFbx& f = c.mFile;
    f.FieldWriteBegin("Takes");
    f.FieldWriteBlockBegin();
    f.FieldWriteS("Current", CurrentTakeName(c));
    for (int i = 0; i < c.mScene.GetTakeInfoCount() && !c.mProgress.IsCancelled(); ++i)
        WriteTake(c, *c.mScene.GetTakeInfo(i));
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

}  // namespace fbx6w
