/*
 * Registers the video and its property handler, and declares the video's thirteen properties with
 * their defaults and the labels of its two enumerations. The KFbxVideo constructor installs the
 * handler, binds one property reference to each member and then calls Reset. Reset brings the
 * properties and the file fields back to the values declared here. The enumeration setters use the
 * label functions as their range check.
 */
#include "scene/kfbxvideo.h"

KCLASS_IMPLEMENT(KFbxVideoProperties, KFbxPropertyHandler)
KCLASS_IMPLEMENT(KFbxVideo, KFbxTakeNodeContainer)

namespace {

// Both tables are indexed by the enumeration value, so their order must follow the enumerators in
// kfbxvideo.h.
const char* const kInterlaceLabels[KFbxVideo::eINTERLACE_COUNT] = {"Disk", "Memory", "Disk Async"};
const char* const kAccessLabels[KFbxVideo::eACCESS_COUNT] = {"None",
                                                             "Fields",
                                                             "Half Frame Even",
                                                             "Half Frame Odd",
                                                             "Full Frame Even",
                                                             "Full Frame Odd",
                                                             "Full Frame Even/Odd",
                                                             "Full Frame Odd/Even"};

// A declared property: its default first, then its name and owner, then listed.
template <class T>
void Declare(KFbxPropertyHandler& handler, KPropertyTemplate<T>& property, const char* name,
             T value) {
    property.SetStored(value);
    property.Init(name, &handler);
    handler.AddProperty(&property);
}

void DeclareEnum(KFbxPropertyHandler& handler, KPropertyTemplate<int>& property, const char* name,
                 KEnumLabelFn labels) {
    // The enumeration kind and its label function are attached before the property is declared;
    // the default 0 is the first label.
    property.SetValueKind(eKindEnum, labels);
    Declare(handler, property, name, 0);
}

}  // namespace

// Properties ---------------------------------------------------------------------------

KFbxVideoProperties::KFbxVideoProperties(KFbxVideo* video) : KFbxPropertyHandler(video) {
    // The literal fixes T. Here 0.0 makes T double, matching mFrameRate, whereas 0 would deduce
    // int and conflict with the property's type.
    Declare(*this, mFrameRate, "FrameRate", 0.0);
    Declare(*this, mLastFrame, "LastFrame", 0);
    Declare(*this, mWidth, "Width", 0);
    Declare(*this, mHeight, "Height", 0);
    Declare<const char*>(*this, mPath, "Path", "");
    Declare(*this, mStartFrame, "StartFrame", 0);
    Declare(*this, mStopFrame, "StopFrame", 0);
    Declare(*this, mPlaySpeed, "PlaySpeed", 1.0);
    // KTime(0) is written out for the same reason: a bare 0 would deduce int against
    // KPropertyTemplate<KTime>.
    Declare(*this, mOffset, "Offset", KTime(0));
    DeclareEnum(*this, mInterlaceMode, "InterlaceMode", &KFbxVideo::GetInterlaceModeLabel);
    Declare(*this, mFreeRunning, "FreeRunning", false);
    Declare(*this, mLoop, "Loop", false);
    DeclareEnum(*this, mAccessMode, "AccessMode", &KFbxVideo::GetAccessModeLabel);
}

// These values must stay equal to the defaults given in the constructor; the two enumerators are
// both 0.
void KFbxVideoProperties::Reset() {
    mFrameRate.Set(0.0);
    mLastFrame.Set(0);
    mWidth.Set(0);
    mHeight.Set(0);
    mPath.Set("");
    mStartFrame.Set(0);
    mStopFrame.Set(0);
    mPlaySpeed.Set(1.0);
    mOffset.Set(KTime(0));
    mInterlaceMode.Set(KFbxVideo::eINTERLACE_DISK);
    mFreeRunning.Set(false);
    mLoop.Set(false);
    mAccessMode.Set(KFbxVideo::eACCESS_NONE);
}

// Video --------------------------------------------------------------------------------

const char* KFbxVideo::GetInterlaceModeLabel(int value) {
    // The bounds check makes any value outside 0..eINTERLACE_COUNT-1 give null instead of reading
    // past the table; for example, 3 gives null.
    return value >= 0 && value < eINTERLACE_COUNT ? kInterlaceLabels[value] : nullptr;
}

const char* KFbxVideo::GetAccessModeLabel(int value) {
    return value >= 0 && value < eACCESS_COUNT ? kAccessLabels[value] : nullptr;
}

KFbxVideo::KFbxVideo(KFbxSdkManager* manager, const char* name)
    : KFbxTakeNodeContainer(manager), mProperties(this) {
    SetName(name);
    SetPropertyHandler(&mProperties);
    // The handles refer to the members themselves, so that they work even when
    // memory ran out while the properties were being listed.
    KFbxVideoProperties& p = mProperties;
    // The references hold the member addresses, not entries looked up in the handler's list.
    KProperty* const declared[kPropertyCount] = {
        &p.mFrameRate,   &p.mLastFrame, &p.mWidth,     &p.mHeight, &p.mPath,
        &p.mStartFrame,  &p.mStopFrame, &p.mPlaySpeed, &p.mOffset, &p.mInterlaceMode,
        &p.mFreeRunning, &p.mLoop,      &p.mAccessMode};
    for (int i = 0; i < kPropertyCount; ++i) {
        mRefs[i].Set(this, declared[i]);
        AddPropertyRef(&mRefs[i]);
    }
    // Reset also sets the two file names to "" and mUseMipMap to false.
    Reset();
}

void KFbxVideo::Reset() {
    mProperties.Reset();
    mFileName = "";
    mRelativeFileName = "";
    mUseMipMap = false;
}

bool KFbxVideo::SetInterlaceMode(EInterlaceMode mode) {
    // A null label means the value is out of range; for example, eINTERLACE_COUNT is refused here
    // and the stored mode keeps its value.
    if (!GetInterlaceModeLabel(mode)) return false;
    return mProperties.mInterlaceMode.Set(mode);
}

bool KFbxVideo::SetAccessMode(EAccessMode mode) {
    if (!GetAccessModeLabel(mode)) return false;
    return mProperties.mAccessMode.Set(mode);
}
