#pragma once
// KFbxLink: one influence of one node (the link node, typically a bone) on a
// geometry's control points: control-point indices with a weight each, the
// link mode, and the reference transforms taken at bind time.
//
// Transforms are kept decomposed (translation, Euler rotation in degrees with
// XYZ order, scaling) and composed again when read, so a matrix with shear
// does not read back unchanged.
#include <cstdint>

#include "base/kexport.h"
#include "base/kgeometry.h"
#include "base/kstring.h"
#include "scene/kfbxlayerarray.h"

class KFbxNode;
class KFbxSdkManager;

class NVX_API KFbxLink {
  public:
    // How the link's weights combine with those of the other links.
    enum ELinkMode { eNORMALIZE = 0, eADDITIVE = 1, eTOTAL1 = 2 };
    // A transform in parts; translation (0, 0, 0), rotation (0, 0, 0),
    // scaling (1, 1, 1) by default.
    struct Transform {
        KgeTVector mTranslation{0.0, 0.0, 0.0};
        KgeTVector mRotation{0.0, 0.0, 0.0};
        KgeTVector mScaling{1.0, 1.0, 1.0};

        KgeMatrix44 Compose() const;
        void Decompose(const KgeMatrix44& matrix);
    };

    // The word written in files for a mode: "" for eNORMALIZE (written
    // without a word) and any other value, "Additive", "Total1".
    static const char* GetLinkModeWord(int mode);
    // Compared without regard to case; any other word (or null) gives
    // eNORMALIZE.
    static int GetLinkModeFromWord(const char* word);

    explicit KFbxLink(KFbxSdkManager* manager = nullptr) : mManager(manager) {}
    KFbxLink(const KFbxLink&) = delete;
    KFbxLink& operator=(const KFbxLink&) = delete;

    KFbxSdkManager* GetFbxSdkManager() const { return mManager; }

    // The link node and its name, set together (the node's stored name; null
    // clears both). The name alone can be set for a node not yet known.
    void SetLink(KFbxNode* node);
    KFbxNode* GetLink() const { return mLink; }
    void SetLinkName(const char* name) { mLinkName = name ? name : ""; }
    const char* GetLinkName() const { return mLinkName.Buffer(); }
    void SetLinkMode(int mode) { mLinkMode = mode; }
    int GetLinkMode() const { return mLinkMode; }
    // The associate model and its name, as the link node.
    void SetAssociateModel(KFbxNode* node);
    KFbxNode* GetAssociateModel() const { return mAssociate; }
    void SetAssociateModelName(const char* name) { mAssociateName = name ? name : ""; }
    const char* GetAssociateModelName() const { return mAssociateName.Buffer(); }

    // Called by the SDK manager before it destroys a node: the link node or
    // associate model that is that node becomes null, its name stays.
    void ForgetNode(const KFbxNode* node);

    // Two user texts: an identifier and the data (null counts as "").
    void SetUserData(const char* identifier, const char* data);
    const char* GetUserDataID() const { return mUserDataID.Buffer(); }
    const char* GetUserData() const { return mUserData.Buffer(); }

    // The geometry's global matrix at bind time.
    void SetTransformMatrix(const KgeMatrix44& m) { mTransform.Decompose(m); }
    KgeMatrix44 GetTransformMatrix() const { return mTransform.Compose(); }
    // The link node's global matrix at bind time.
    void SetTransformLinkMatrix(const KgeMatrix44& m) { mTransformLink.Decompose(m); }
    KgeMatrix44 GetTransformLinkMatrix() const { return mTransformLink.Compose(); }
    void SetTransformAssociateModelMatrix(const KgeMatrix44& m) {
        mTransformAssociate.Decompose(m);
    }
    KgeMatrix44 GetTransformAssociateModelMatrix() const { return mTransformAssociate.Compose(); }
    // Also records that the parent transform is set.
    void SetTransformParentMatrix(const KgeMatrix44& m);
    KgeMatrix44 GetTransformParentMatrix() const { return mTransformParent.Compose(); }
    bool IsTransformParentSet() const { return mTransformParentSet; }

    // Appends a control point with its weight; a negative index is ignored
    // (false), as is a failed allocation (both arrays stay equal in length).
    bool AddControlPointIndex(int index, double weight);
    int GetControlPointIndicesCount() const { return mIndices.GetCount(); }
    // Null while empty.
    const int* GetControlPointIndices() const { return mIndices.GetArray(); }
    const double* GetControlPointWeights() const { return mWeights.GetArray(); }
    void ClearControlPoints();

  private:
    KFbxSdkManager* mManager;
    KFbxNode* mLink = nullptr;
    KString mLinkName;
    int32_t mLinkMode = eADDITIVE;
    KFbxNode* mAssociate = nullptr;
    KString mAssociateName;
    KString mUserDataID;
    KString mUserData;
    Transform mTransform;
    Transform mTransformLink;
    Transform mTransformAssociate;
    bool mTransformParentSet = false;
    Transform mTransformParent;
    KFbxArray<int> mIndices;
    KFbxArray<double> mWeights;
};
