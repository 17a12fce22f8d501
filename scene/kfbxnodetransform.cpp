// The node's local and global transforms.
//
// Matrices use the row-vector convention of the base library: a point p maps
// to p x M, so in A x B the transform A applies first.
//
// Local transform. With t, r, s the default translation, rotation (Euler
// degrees) and scaling read with limits applied:
//   R = Post^-1 x E(r, order) x Pre
// where E(r, order) is the Euler rotation in the node's rotation order (the
// order of the source pivot set; "Spheric XYZ" is evaluated as XYZ) and Pre,
// Post are the pre- and post-rotation as Euler XYZ rotations. So the
// post-rotation is undone first, then the node's own rotation applies, then
// the pre-rotation. Without pre- and post-rotation R is E(r, order).
// The pivots and offsets enter as the translation p of the chain
//   Sp^-1 x S x Sp x Soff x Rp^-1 x R x Rp x Roff x T
// (scaling about the scaling pivot, scaling offset, rotation about the
// rotation pivot, rotation offset, translation), which reduces to
//   local = diag(s) x R, translated by t + p,
//   p = ((1 - s) * Sp + Soff - Rp) x R + Rp + Roff.
// Only the vectors whose in-use bit is set are added (an unused vector is zero,
// so the bits change the cost, not the result). Geometric translation,
// rotation and scaling place the attribute under its node and are not part of
// the node's transform (children do not inherit them).
//
// Global transform, by the node's "InheritType":
//   no parent   the local transform.
//   0 RrSs      rotation R x Rparent; scaling s * Sparent per axis (a child's
//               scaling is never rotated into shear); translation: the point
//               t + p through the parent's global matrix.
//   1 RSrs      local x parent's global matrix, shear included; the rotation
//               and scaling kept for children are those of the resulting rows.
//   2 Rrs       local x the parent's global matrix with its scaling removed:
//               the child follows the parent's rotation and position only,
//               neither its own size nor its offset from the parent is scaled.
// Every global matrix applies its scaling first, then its rotation, then its
// translation.
//
// Caching: each node keeps its global transform until it is invalidated. A
// node's cache is dropped with those of all its descendants when one of its
// property values, a pivot or its parent changes; since an invalid node's
// descendants are always invalid too, dropping stops at nodes already dropped
// and evaluating a node only computes the dropped ones on its way up: evaluating
// every node of a tree costs one local computation per node.
#include "base/kblockarray.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnodelocal.h"

namespace {

KgeMatrix44 Transpose3(const KgeMatrix44& m) {
    KgeMatrix44 t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t[i][j] = m[j][i];
    return t;
}

// diag(scaling) x rotation, translated.
KgeMatrix44 Compose(const KgeTVector& scaling, const KgeMatrix44& rotation,
                    const KgeTVector& translation) {
    KgeMatrix44 m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = rotation[i][j] * scaling[i];
    m.SetTranslation(translation);
    return m;
}

// The rotation rows of a matrix with its scaling (as GetScaling reports it)
// divided out; a zero row is kept.
KgeMatrix44 RotationPart(const KgeMatrix44& m, const KgeTVector& scaling) {
    KgeMatrix44 r;
    for (int i = 0; i < 3; ++i) {
        double d = scaling[i] != 0.0 ? scaling[i] : 1.0;
        for (int j = 0; j < 3; ++j) r[i][j] = m[i][j] / d;
    }
    return r;
}

bool IsZero(const KgeTVector& v) {
    return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0;
}

}  // namespace

KgeMatrix44 KFbxEulerRotation(const KgeTVector& euler, int order) {
    KgeMatrix44 m;
    int o = order >= eEULER_XYZ && order <= eEULER_ZYX ? order : eEULER_XYZ;
    m.SetRotation(euler, static_cast<EEulerOrder>(o));
    return m;
}

KgeMatrix44 KFbxLocalRotation(const KFbxLocalInputs& in) {
    KgeMatrix44 rotation = KFbxEulerRotation(in.mR, in.mOrder);
    if (in.mRotationBits & 2)
        rotation =
            Transpose3(KFbxEulerRotation(in.mVectors[KFbxNode::ePostRotation], 0)) * rotation;
    if (in.mRotationBits & 1)
        rotation = rotation * KFbxEulerRotation(in.mVectors[KFbxNode::ePreRotation], 0);
    return rotation;
}

KgeTVector KFbxPivotTranslation(const KFbxLocalInputs& in, const KgeMatrix44& rotation) {
    const KgeTVector* v = in.mVectors;
    KgeTVector p(0.0, 0.0, 0.0);
    if (in.mPivotBits & 8) {
        for (int i = 0; i < 3; ++i) p[i] = (1.0 - in.mS[i]) * v[KFbxNode::eScalingPivot][i];
    }
    if (in.mPivotBits & 4) p += v[KFbxNode::eScalingOffset];
    if (in.mPivotBits & 2) {
        const KgeTVector& pivot = v[KFbxNode::eRotationPivot];
        p = rotation.TransformDirection(p - pivot) + pivot;
    } else if (in.mPivotBits & 12) {
        p = rotation.TransformDirection(p);
    }
    if (in.mPivotBits & 1) p += v[KFbxNode::eRotationOffset];
    p[3] = 1.0;
    return p;
}

KFbxLocal KFbxComputeLocal(const KFbxLocalInputs& in) {
    KFbxLocal local;
    local.mRotation = KFbxLocalRotation(in);
    local.mTranslation = in.mT + KFbxPivotTranslation(in, local.mRotation);
    local.mTranslation[3] = 1.0;
    local.mScaling = in.mS;
    return local;
}

void KFbxPivotBits(const KgeTVector* vectors, uint32_t* pivotBits, uint32_t* rotationBits) {
    *pivotBits = (IsZero(vectors[KFbxNode::eRotationOffset]) ? 0u : 1u) |
                 (IsZero(vectors[KFbxNode::eRotationPivot]) ? 0u : 2u) |
                 (IsZero(vectors[KFbxNode::eScalingOffset]) ? 0u : 4u) |
                 (IsZero(vectors[KFbxNode::eScalingPivot]) ? 0u : 8u);
    *rotationBits = (IsZero(vectors[KFbxNode::ePreRotation]) ? 0u : 1u) |
                    (IsZero(vectors[KFbxNode::ePostRotation]) ? 0u : 2u);
}

KFbxLocalInputs KFbxNode::LocalInputs() const {
    return KFbxLocalInputs{GetDefaultT(true),
                           GetDefaultR(true),
                           GetDefaultS(true),
                           mPivotSets[eSOURCE_SET].mVectors,
                           mPivotSets[eSOURCE_SET].mOrder,
                           mPivotBits,
                           mRotationBits};
}

KgeMatrix44 KFbxNode::GetLocalTransform() const {
    KFbxLocal local = KFbxComputeLocal(LocalInputs());
    return Compose(local.mScaling, local.mRotation, local.mTranslation);
}

KFbxGlobal KFbxComposeGlobal(const KFbxLocal& local, const KFbxGlobal* parent, int inheritType) {
    KFbxGlobal g;
    if (!parent) {
        g.mRotation = local.mRotation;
        g.mScaling = local.mScaling;
        g.mMatrix = Compose(g.mScaling, g.mRotation, local.mTranslation);
    } else if (inheritType == eINHERIT_RSrs) {
        g.mMatrix = Compose(local.mScaling, local.mRotation, local.mTranslation) * parent->mMatrix;
        g.mScaling = g.mMatrix.GetScaling();
        g.mRotation = RotationPart(g.mMatrix, g.mScaling);
    } else if (inheritType == eINHERIT_Rrs) {
        g.mRotation = local.mRotation * parent->mRotation;
        g.mScaling = local.mScaling;
        KgeTVector t = parent->mRotation.TransformDirection(local.mTranslation) +
                       parent->mMatrix.GetTranslation();
        t[3] = 1.0;
        g.mMatrix = Compose(g.mScaling, g.mRotation, t);
    } else {
        g.mRotation = local.mRotation * parent->mRotation;
        g.mScaling = local.mScaling.ComponentProduct(parent->mScaling);
        g.mMatrix =
            Compose(g.mScaling, g.mRotation, parent->mMatrix.TransformPoint(local.mTranslation));
    }
    return g;
}

void KFbxNode::ComputeGlobal(const GlobalCache* parent, int inheritType) {
    mGlobal.mParts = KFbxComposeGlobal(KFbxComputeLocal(LocalInputs()),
                                       parent ? &parent->mParts : nullptr, inheritType);
    mGlobal.mValid = true;
}

const KgeMatrix44& KFbxNode::GetGlobalTransform() {
    if (mGlobal.mValid) return mGlobal.mParts.mMatrix;
    // The stale nodes from this one up to the first valid ancestor (or the
    // root), nearest first; then evaluated from the top down.
    KFbxNode* nearby[16];
    KBlockArrayOf<KFbxNode*> far(64);
    int count = 0;
    for (KFbxNode* n = this; n && !n->mGlobal.mValid; n = n->GetParent(), ++count) {
        if (count < 16)
            nearby[count] = n;
        else if (far.Add(n) < 0)
            return mGlobal.mParts.mMatrix;  // out of memory: the last known matrix
    }
    for (int i = count - 1; i >= 0; --i) {
        KFbxNode* n = i < 16 ? nearby[i] : far[i - 16];
        KFbxNode* parent = n->GetParent();
        int inherit = n->mProperties.InheritType.GetStored();
        n->ComputeGlobal(parent ? &parent->mGlobal : nullptr, inherit);
    }
    return mGlobal.mParts.mMatrix;
}

void KFbxNode::ParentChanged() {
    InvalidateGlobal();
}

void KFbxNode::InvalidateGlobal() {
    if (!mGlobal.mValid) return;
    mGlobal.mValid = false;
    // Depth-first over an explicit stack (a chain of any depth is fine); when
    // the stack cannot grow, that subtree is dropped by a nested call instead.
    KBlockArrayOf<KFbxNode*> stack(64);
    auto push = [&stack](KFbxNode* node) {
        if (node->mGlobal.mValid && stack.Add(node) < 0) node->InvalidateGlobal();
    };
    for (int i = 0; i < mProperties.GetChildCount(); ++i)
        push(mProperties.GetChildProperties(i)->GetNode());
    while (int n = stack.GetCount()) {
        KFbxNode* node = stack[n - 1];
        stack.RemoveAt(n - 1);
        if (!node->mGlobal.mValid) continue;
        node->mGlobal.mValid = false;
        for (int i = 0; i < node->mProperties.GetChildCount(); ++i)
            push(node->mProperties.GetChildProperties(i)->GetNode());
    }
}
