#pragma once
// KFbxNode: the element of the scene tree. A node has a name in the "Model::"
// name space, a parent and ordered children (kept as connections between the
// nodes' properties objects), at most one node attribute, a transform held in
// properties (local translation, rotation and scaling, pivots, pre- and
// post-rotation, limits), two pivot sets, visibility, look-at and up-vector
// targets, and one take node per animation take (its base container).
//
// Nodes are made and destroyed by the SDK manager only.
#include <cstdint>

#include "animation/kfbxtakenodecontainer.h"
#include "base/kerror.h"
#include "base/kexport.h"
#include "base/kgeometry.h"
#include "scene/kfbxnodelocal.h"
#include "scene/kfbxnodeproperties.h"

class KFbxCamera;
class KFbxCameraSwitcher;
class KFbxLight;
class KFbxMarker;
class KFbxMesh;
class KFbxNodeAttribute;
class KFbxNull;
class KFbxNurb;
class KFbxPatch;
class KFbxSdkManager;
class KFbxSkeleton;
class KFCurve;
struct KFbxLocalInputs;

class NVX_API KFbxNode : public KFbxTakeNodeContainer {
    KCLASS_DECLARE(KFbxNode)

  public:
    static constexpr int kObjectKind = 1;

    // Error codes of GetError(). eCyclicGraph has no number of its own in the
    // file formats; it follows the others.
    enum EError {
        eTakeNodeError,
        eNodeNameClash,
        eMaterialNameClash,
        eTextureNameClash,
        eNotAChild,
        eIndexOutOfRange,
        eCyclicGraph,
        eErrorCount
    };

    // The two pivot sets: the source set (0) is the one the transform is
    // evaluated with and is mirrored by the node's pivot properties; the
    // destination set (1) is what ConvertPivotAnimation converts to.
    enum EPivotSet { eSOURCE_SET = 0, eDESTINATION_SET = 1 };
    // The vectors of a pivot set, in record order. The two update offsets are
    // kept with the set but take no part in the transform.
    enum EPivotVector {
        eRotationOffset,
        eRotationPivot,
        eRotationPivotUpdateOffset,
        ePreRotation,
        ePostRotation,
        eScalingOffset,
        eScalingPivot,
        eScalingPivotUpdateOffset,
        eGeometricTranslation,
        eGeometricRotation,
        eGeometricScaling,
        ePivotVectorCount
    };
    // Transform channels of the take nodes: "T", "R", "S" under "Transform".
    enum EChannel { eTranslation, eRotation, eScaling, eChannelCount };

    // Shading modes and their letters in files: 1 "W", 2 "F", 3 "Y", 4 "T",
    // 5 "U"; 0 for any other letter (and '\0' for any other mode).
    static int ShadingModeFromLetter(char letter);
    static char ShadingModeLetter(int mode);

    KFbxNode(KFbxSdkManager* manager, const char* name);
    // Leaves its parent, lets its children go (they become roots), detaches
    // its attribute and its targets.
    ~KFbxNode() override;

    int GetObjectKind() const override { return kObjectKind; }
    KFbxNodeProperties& GetProperties() { return mProperties; }
    const KFbxNodeProperties& GetProperties() const { return mProperties; }

    // Hierarchy -------------------------------------------------------------
    KFbxNode* GetParent() const;
    // Makes `child` the last child of this node, moving it from its former
    // parent. Refused (false) for null, and with eCyclicGraph for this node or
    // one of its ancestors; the child then stays where it was.
    bool AddChild(KFbxNode* child);
    // Detaches a child and returns it; null with eNotAChild when it is not one.
    KFbxNode* RemoveChild(KFbxNode* child);
    // The number of children, or with `recursive` of all descendants.
    int GetChildCount(bool recursive = false) const;
    // Null when index is not in 0..count-1.
    KFbxNode* GetChild(int index) const;
    // The first child (depth-first, children in order, when recursive) whose
    // stored name is "Model::" + name, or with `initialName` whose name without
    // prefix equals name. Null when none matches.
    KFbxNode* FindChild(const char* name, bool recursive = true, bool initialName = false) const;
    // True when `node` is this node or one of its ancestors.
    bool IsAncestorOrSelf(const KFbxNode* node) const;

    // Attribute -------------------------------------------------------------
    // Hangs `attribute` under this node and returns the previous attribute
    // (null when there was none or nothing changed). The previous attribute
    // is detached; an attribute under another node first leaves that node.
    KFbxNodeAttribute* SetNodeAttribute(KFbxNodeAttribute* attribute);
    KFbxNodeAttribute* GetNodeAttribute() const { return mAttribute; }
    // The attribute when it is of that type, else null.
    KFbxNull* GetNull() const;
    KFbxMarker* GetMarker() const;
    KFbxSkeleton* GetSkeleton() const;
    KFbxMesh* GetMesh() const;
    KFbxNurb* GetNurb() const;
    KFbxPatch* GetPatch() const;
    KFbxCamera* GetCamera() const;
    KFbxCameraSwitcher* GetCameraSwitcher() const;
    KFbxLight* GetLight() const;

    // Default transform ------------------------------------------------------
    // "Lcl Translation", "Lcl Rotation" (Euler degrees), "Lcl Scaling". Reads
    // with applyLimits clamp each component by the channel's enabled limits.
    void SetDefaultT(const KgeTVector& t);
    KgeTVector GetDefaultT(bool applyLimits = false) const;
    void SetDefaultR(const KgeTVector& r);
    KgeTVector GetDefaultR(bool applyLimits = false) const;
    void SetDefaultS(const KgeTVector& s);
    KgeTVector GetDefaultS(bool applyLimits = false) const;

    // Pivot sets ------------------------------------------------------------
    // Writing a vector of the source set also writes the matching property
    // (and the other way round) and records whether the vector is in use.
    void SetPivotVector(EPivotSet set, EPivotVector which, const KgeTVector& value);
    KgeTVector GetPivotVector(EPivotSet set, EPivotVector which) const;
    void SetRotationOrder(EPivotSet set, ERotationOrder order);
    ERotationOrder GetRotationOrder(EPivotSet set) const;
    // In-use bits of the source set: 1 rotation offset, 2 rotation pivot,
    // 4 scaling offset, 8 scaling pivot; and 1 pre-, 2 post-rotation.
    uint32_t GetPivotsInUse() const { return mPivotBits; }
    uint32_t GetRotationsInUse() const { return mRotationBits; }

    void SetRotationOffset(EPivotSet s, const KgeTVector& v) {
        SetPivotVector(s, eRotationOffset, v);
    }
    KgeTVector GetRotationOffset(EPivotSet s) const { return GetPivotVector(s, eRotationOffset); }
    void SetRotationPivot(EPivotSet s, const KgeTVector& v) {
        SetPivotVector(s, eRotationPivot, v);
    }
    KgeTVector GetRotationPivot(EPivotSet s) const { return GetPivotVector(s, eRotationPivot); }
    void SetPreRotation(EPivotSet s, const KgeTVector& v) { SetPivotVector(s, ePreRotation, v); }
    KgeTVector GetPreRotation(EPivotSet s) const { return GetPivotVector(s, ePreRotation); }
    void SetPostRotation(EPivotSet s, const KgeTVector& v) { SetPivotVector(s, ePostRotation, v); }
    KgeTVector GetPostRotation(EPivotSet s) const { return GetPivotVector(s, ePostRotation); }
    void SetScalingOffset(EPivotSet s, const KgeTVector& v) {
        SetPivotVector(s, eScalingOffset, v);
    }
    KgeTVector GetScalingOffset(EPivotSet s) const { return GetPivotVector(s, eScalingOffset); }
    void SetScalingPivot(EPivotSet s, const KgeTVector& v) { SetPivotVector(s, eScalingPivot, v); }
    KgeTVector GetScalingPivot(EPivotSet s) const { return GetPivotVector(s, eScalingPivot); }
    void SetGeometricTranslation(EPivotSet s, const KgeTVector& v) {
        SetPivotVector(s, eGeometricTranslation, v);
    }
    KgeTVector GetGeometricTranslation(EPivotSet s) const {
        return GetPivotVector(s, eGeometricTranslation);
    }
    void SetGeometricRotation(EPivotSet s, const KgeTVector& v) {
        SetPivotVector(s, eGeometricRotation, v);
    }
    KgeTVector GetGeometricRotation(EPivotSet s) const {
        return GetPivotVector(s, eGeometricRotation);
    }
    void SetGeometricScaling(EPivotSet s, const KgeTVector& v) {
        SetPivotVector(s, eGeometricScaling, v);
    }
    KgeTVector GetGeometricScaling(EPivotSet s) const {
        return GetPivotVector(s, eGeometricScaling);
    }

    // Rewrites the translation and rotation (default values and every take's
    // curves, sampled at frameRate frames per second where animated) so that
    // the node keeps its transform when evaluated with the pivots, pre/post
    // rotations and rotation order of `target` instead of those of the other
    // set; the source set then takes target's values. Geometric vectors are
    // left alone. See kfbxnodepivot.cpp.
    void ConvertPivotAnimation(EPivotSet target, double frameRate);

    // Visibility, shading, targets -------------------------------------------
    // Sets "Show" to the flag and "Visibility" to 1.0 or 0.0.
    void SetVisibility(bool visible);
    // True when "Visibility" is not 0.0.
    bool GetVisibility() const;
    int GetShadingMode() const { return mShadingMode; }
    void SetShadingMode(int mode) { mShadingMode = mode; }
    // Connects the target (null: disconnects every target) to "LookAtProperty".
    void SetTarget(KFbxNode* target);
    KFbxNode* GetTarget() const;
    void SetTargetUp(KFbxNode* target);
    KFbxNode* GetTargetUp() const;

    // Global transform --------------------------------------------------------
    // The node's transform in scene space, evaluated from the default values
    // with limits applied and cached until the node, a pivot or an ancestor
    // changes. See kfbxnodetransform.cpp for how the parts combine.
    const KgeMatrix44& GetGlobalTransform();
    // The local matrix (scaling pivot, scaling, rotation pivot, rotation,
    // offsets, translation) of the default values with limits applied.
    KgeMatrix44 GetLocalTransform() const;

    // Take nodes --------------------------------------------------------------
    // Adds a take node and its channels ("Transform" with "T", "R", "S",
    // "Visibility", then the attribute's); null on failure (see AddTakeNode).
    KFbxTakeNode* CreateTakeNode(const char* name);
    // Adds the node's channels to a take node's tree; channels that exist are
    // kept. The defaults of new channels are the node's current values.
    bool CreateTakeNodeChannels(KFbxTakeNode* takeNode);
    // The curve of component 0..2 of a transform channel in the current take
    // node, made with the channels when `create` is set; null otherwise.
    KFCurve* GetTransformCurve(EChannel channel, int component, bool create = false);

    // Called by an attribute being destroyed while it hangs under this node.
    void ForgetAttribute(KFbxNodeAttribute* attribute);

  private:
    friend class KFbxNodeProperties;
    struct PivotSet {
        KgeTVector mVectors[ePivotVectorCount];
        ERotationOrder mOrder;
    };
    struct GlobalCache {
        KFbxGlobal mParts;  // scaling, then rotation, then translation
        bool mValid = false;
    };

    // From the properties object.
    void PropertyValueChanged(KProperty* property);
    void ParentChanged();
    void InvalidateGlobal();

    KgeTVector ReadVector(KProperty& property) const;
    KgeTVector ReadLimited(int channel, bool applyLimits) const;
    void WriteChannelDefaults(int channel, const KgeTVector& value);
    void ComputeGlobal(const GlobalCache* parent, int inheritType);
    // The default values with limits and the source pivot set.
    KFbxLocalInputs LocalInputs() const;
    KProperty* PivotProperty(EPivotVector which);
    void UpdateInUseBits(EPivotVector which, const KgeTVector& value);
    KFbxNode* FirstTarget(const KProperty& property) const;
    void SetTargetOf(KProperty& property, KFbxNode* target);
    void ResetNode();

    KError mError;
    KFbxNodeProperties mProperties;
    KFbxPropertyRef* mLclTranslation = nullptr;
    KFbxPropertyRef* mLclRotation = nullptr;
    KFbxPropertyRef* mLclScaling = nullptr;
    KFbxPropertyRef* mVisibility = nullptr;
    KFbxNodeAttribute* mAttribute = nullptr;
    int mShadingMode = 3;
    PivotSet mPivotSets[2];
    uint32_t mPivotBits = 0;
    uint32_t mRotationBits = 0;
    bool mDestroying = false;
    GlobalCache mGlobal;
};
