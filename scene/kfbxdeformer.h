#pragma once
// KFbxDeformer: the scene-object form of skinning that files store. A skin
// (type name "Skin") is the container of a geometry's clusters; a cluster
// ("Cluster") is one influence: control-point indices with weights, the link
// mode, the bind-time matrices and, through its "SrcModel" property, the node
// it follows. A cluster can be made from a KFbxLink.
#include <cstdint>

#include "animation/kfbxtakenodecontainer.h"
#include "base/kerror.h"
#include "base/kexport.h"
#include "base/kgeometry.h"
#include "base/kstring.h"
#include "model/kfbxobject.h"
#include "model/kproperty.h"
#include "scene/kfbxlayerarray.h"

class KFbxDeformer;
class KFbxLink;
class KFbxNode;
class KFbxSdkManager;

class NVX_API KFbxDeformerProperties : public KFbxPropertyHandler {
    KCLASS_DECLARE(KFbxDeformerProperties)

  public:
    explicit KFbxDeformerProperties(KFbxDeformer* deformer = nullptr);
};

class NVX_API KFbxSkinDeformerProperties : public KFbxDeformerProperties {
    KCLASS_DECLARE(KFbxSkinDeformerProperties)

  public:
    explicit KFbxSkinDeformerProperties(KFbxDeformer* deformer = nullptr)
        : KFbxDeformerProperties(deformer) {}
};

// Two object references, each taking the properties object of a node.
class NVX_API KFbxClusterDeformerProperties : public KFbxDeformerProperties {
    KCLASS_DECLARE(KFbxClusterDeformerProperties)

  public:
    explicit KFbxClusterDeformerProperties(KFbxDeformer* deformer = nullptr);
    KPropertyTemplate<KObject*> mSrcModel;
    KPropertyTemplate<KObject*> mSrcModelReference;
};

class NVX_API KFbxDeformer : public KFbxTakeNodeContainer {
    KCLASS_DECLARE(KFbxDeformer)

  public:
    enum EKind { eSKIN = 1, eCLUSTER = 2 };
    // The matrices of a cluster.
    enum EMatrix { eTRANSFORM, eTRANSFORM_LINK, eTRANSFORM_ASSOCIATE_MODEL, eTRANSFORM_PARENT };

    // The kind word "cluster" (in any case) makes a cluster, any other word
    // (or null) a skin. The name is stored as given.
    KFbxDeformer(KFbxSdkManager* manager, const char* name, const char* kindWord);

    EKind GetKind() const { return mKind; }
    // "Skin" or "Cluster".
    const char* GetTypeName() const { return mKind == eCLUSTER ? "Cluster" : "Skin"; }
    // The skin or cluster properties object.
    KFbxDeformerProperties& GetProperties();

    double GetSkinningAccuracy() const { return mAccuracy; }
    void SetSkinningAccuracy(double accuracy) { mAccuracy = accuracy; }

    // Cluster data (kept for a skin too, where nothing uses it).
    int GetLinkMode() const { return mLinkMode; }
    void SetLinkMode(int mode) { mLinkMode = mode; }
    void SetUserData(const char* identifier, const char* data);
    const char* GetUserDataID() const { return mUserDataID.Buffer(); }
    const char* GetUserData() const { return mUserData.Buffer(); }
    // A negative index is ignored (false); both arrays stay equal in length.
    bool AddControlPointIndex(int index, double weight);
    int GetControlPointIndicesCount() const { return mIndices.GetCount(); }
    const int* GetControlPointIndices() const { return mIndices.GetArray(); }
    const double* GetControlPointWeights() const { return mWeights.GetArray(); }
    // Matrices are stored as given. Setting the parent matrix records that it
    // is set.
    void SetMatrix(EMatrix which, const KgeMatrix44& matrix);
    const KgeMatrix44& GetMatrix(EMatrix which) const { return mMatrices[which]; }
    bool IsTransformParentSet() const { return mTransformParentSet; }

    // The node a cluster follows, connected through "SrcModel" (null
    // disconnects); false for a skin or when the connection is refused.
    bool SetLink(KFbxNode* node);
    KFbxNode* GetLink() const;

    // Cluster only (false for a skin, nothing changed): copies the link mode,
    // the user data, the indices and weights, the parent flag and the four
    // matrices composed from the link's transforms; the link node, when the
    // link has one, becomes the cluster's "SrcModel". False when memory runs
    // out (the indices and weights are then left empty).
    bool CopyFrom(const KFbxLink& link);

  private:
    KError mError;
    EKind mKind;
    // Both are made; the kind's one is the deformer's properties object.
    KFbxSkinDeformerProperties mSkinProperties;
    KFbxClusterDeformerProperties mClusterProperties;
    double mAccuracy = 50.0;
    int32_t mLinkMode = 1;
    KString mUserDataID;
    KString mUserData;
    KFbxArray<int> mIndices;
    KFbxArray<double> mWeights;
    KgeMatrix44 mMatrices[4];
    bool mTransformParentSet = false;
};
