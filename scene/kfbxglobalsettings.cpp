/*
 * Holds a scene's global light, camera and time settings. Each class reports failures through its
 * own KError, built over a table of message texts indexed by its EError codes. Producer cameras
 * are made through the SDK manager into a slot array indexed by EProducerCamera. ForgetNode must
 * be called when such a node is destroyed, so that no slot keeps its pointer. The time settings
 * own heap copies of their markers and destroy them on clear, on restore and in the destructor.
 */
#include "scene/kfbxglobalsettings.h"

#include <cstring>

#include "base/kalloc.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxsdkmanager.h"

namespace {
const char* const kIndexTexts[] = {"Index out of range."};
const char* const kCameraTexts[] = {"Null parameter.", "Unknown camera name."};
// Indexed by EProducerCamera. These are the node names CreateProducerCameras gives and the only
// names FindProducerCamera matches.
const char* const kProducerNames[KFbxGlobalCameraSettings::ePRODUCER_CAMERA_COUNT] = {
    "Producer Perspective", "Producer Top",   "Producer Bottom", "Producer Front",
    "Producer Back",        "Producer Right", "Producer Left"};
}  // namespace

// Light --------------------------------------------------------------------------------

KFbxGlobalLightSettings::KFbxGlobalLightSettings() : mError(kIndexTexts, eErrorCount) {
    RestoreDefaultSettings();
}

void KFbxGlobalLightSettings::RestoreDefaultSettings() {
    mAmbientColor = KgeRGBAVector(0.4, 0.4, 0.4, 0.0);
    mFogEnable = false;
    mFogColor = KgeRGBAVector(1.0, 1.0, 1.0, 0.0);
    mFogMode = eLINEAR;
    mFogStart = 0.3;
    mFogEnd = 1000.0;
    mFogDensity = 0.002;
    mShadowEnable = false;
    mShadowIntensity = 0.0;
    mShadowPlanes.Clear();
}

KFbxShadowPlane* KFbxGlobalLightSettings::GetShadowPlane(int index) {
    if (index < 0 || index >= mShadowPlanes.GetCount()) {
        mError.SetLastError(eIndexOutOfRange, "shadow plane %d", index);
        return nullptr;
    }
    return &mShadowPlanes[index];
}

bool KFbxGlobalLightSettings::AddShadowPlane(const KFbxShadowPlane& plane) {
    return mShadowPlanes.Add(plane) >= 0;
}

// Camera -------------------------------------------------------------------------------

const char* KFbxGlobalCameraSettings::GetProducerCameraName(int index) {
    return index >= 0 && index < ePRODUCER_CAMERA_COUNT ? kProducerNames[index] : nullptr;
}

KFbxGlobalCameraSettings::KFbxGlobalCameraSettings(KFbxSdkManager* manager, KFbxScene* scene)
    : mManager(manager), mScene(scene), mError(kCameraTexts, eErrorCount) {
    RestoreDefaultSettings();
}

void KFbxGlobalCameraSettings::RestoreDefaultSettings() {
    // Cameras not made yet are skipped; made ones keep their nodes and are only reset.
    mDefaultCamera = kProducerNames[ePERSPECTIVE];
    for (int i = 0; i < ePRODUCER_CAMERA_COUNT; ++i)
        if (KFbxCamera* camera = GetProducerCamera(i)) camera->Reset();
}

bool KFbxGlobalCameraSettings::CreateProducerCameras() {
    if (!mManager) return false;
    bool complete = true;
    for (int i = 0; i < ePRODUCER_CAMERA_COUNT; ++i) {
        // Slots already filled are kept, so a second call only retries the ones that failed.
        if (mProducerNodes[i]) continue;
        KFbxNode* node = mManager->CreateKFbxNode(kProducerNames[i]);
        KFbxCamera* camera = node ? mManager->CreateKFbxCamera() : nullptr;
        if (!camera) {
            // A node made without a camera is destroyed and its slot left empty; the loop still
            // tries the remaining cameras.
            if (node) mManager->DestroyKFbxNode(node);
            complete = false;
            continue;
        }
        node->SetVisibility(false);
        node->SetNodeAttribute(camera);
        mProducerNodes[i] = node;
    }
    return complete;
}

int KFbxGlobalCameraSettings::FindProducerCamera(const char* name) {
    if (!name) {
        mError.SetLastError(eNullParameter, "camera name");
        return -1;
    }
    for (int i = 0; i < ePRODUCER_CAMERA_COUNT; ++i)
        if (strcmp(kProducerNames[i], name) == 0) return i;
    mError.SetLastError(eUnknownCameraName, "%s", name);
    return -1;
}

bool KFbxGlobalCameraSettings::SetDefaultCamera(const char* name) {
    if (!name) {
        mError.SetLastError(eNullParameter, "default camera name");
        return false;
    }
    // Any non-null name is stored, whether or not it names a producer camera.
    mDefaultCamera = name;
    return true;
}

KFbxNode* KFbxGlobalCameraSettings::GetProducerCameraNode(int index) const {
    return index >= 0 && index < ePRODUCER_CAMERA_COUNT ? mProducerNodes[index] : nullptr;
}

KFbxCamera* KFbxGlobalCameraSettings::GetProducerCamera(int index) const {
    KFbxNode* node = GetProducerCameraNode(index);
    return node ? node->GetCamera() : nullptr;
}

void KFbxGlobalCameraSettings::ForgetNode(const KFbxNode* node) {
    // Every slot holding the node is emptied; the node itself is not destroyed here.
    for (KFbxNode*& slot : mProducerNodes)
        if (slot == node) slot = nullptr;
}

// Time ---------------------------------------------------------------------------------

KFbxGlobalTimeSettings::KFbxGlobalTimeSettings() : mError(kIndexTexts, eErrorCount) {}

KFbxGlobalTimeSettings::~KFbxGlobalTimeSettings() {
    RemoveAllTimeMarkers();
}

void KFbxGlobalTimeSettings::RestoreDefaultSettings() {
    mTimeMode = 6;
    mTimeProtocol = 1;
    mSnapOnFrameMode = 0;
    RemoveAllTimeMarkers();
}

int KFbxGlobalTimeSettings::GetTimeMode() const {
    // A non-zero stored mode wins. A stored 0 falls back to KTime's default mode, and to 6 when
    // that is 0 too.
    if (mTimeMode != 0) return mTimeMode;
    int mode = KTime::GetDefaultTimeMode();
    return mode != 0 ? mode : 6;
}

int KFbxGlobalTimeSettings::GetTimeProtocol() const {
    // Uses the same scheme as the mode: KTime::eDefaultProtocol means unset, and
    // KTime::eFrameCount is the last resort.
    if (mTimeProtocol != KTime::eDefaultProtocol) return mTimeProtocol;
    int protocol = KTime::GetDefaultTimeProtocol();
    return protocol != KTime::eDefaultProtocol ? protocol : KTime::eFrameCount;
}

KFbxTimeMarker* KFbxGlobalTimeSettings::GetTimeMarker(int index) {
    if (index < 0 || index >= mMarkers.GetCount()) {
        mError.SetLastError(eIndexOutOfRange, "time marker %d", index);
        return nullptr;
    }
    // The marker stays owned by the settings; RemoveAllTimeMarkers destroys it.
    return mMarkers[index];
}

bool KFbxGlobalTimeSettings::AddTimeMarker(const KFbxTimeMarker& marker) {
    KFbxTimeMarker* copy = KNew<KFbxTimeMarker>(marker);
    // A failed copy, a copy whose name is not valid, or a failed append frees the copy and leaves
    // the list unchanged.
    if (!copy || !copy->mName.IsValid() || mMarkers.Add(copy) < 0) {
        KDelete(copy);
        return false;
    }
    return true;
}

void KFbxGlobalTimeSettings::RemoveAllTimeMarkers() {
    for (KFbxTimeMarker* marker : mMarkers) KDelete(marker);
    mMarkers.Clear();
    // Indices into the emptied list mean nothing, so the selection returns to none.
    mCurrentMarker = -1;
}

bool KFbxGlobalTimeSettings::SetCurrentTimeMarker(int index) {
    if (index < 0 || index >= mMarkers.GetCount()) {
        mError.SetLastError(eIndexOutOfRange, "time marker %d", index);
        return false;
    }
    mCurrentMarker = index;
    return true;
}
