#pragma once
// The arithmetic of a node's local transform, shared by the global transform
// and the pivot conversion (see kfbxnodetransform.cpp for the definitions).
#include <cstdint>

#include "base/kexport.h"
#include "base/kgeometry.h"

struct NVX_API KFbxLocalInputs {
    KgeTVector mT, mR, mS;       // translation, Euler rotation (degrees), scaling
    const KgeTVector* mVectors;  // the eleven vectors of a pivot set
    int mOrder;                  // ERotationOrder
    uint32_t mPivotBits;         // 1 rotation offset, 2 rotation pivot, 4/8 scaling offset/pivot
    uint32_t mRotationBits;      // 1 pre-, 2 post-rotation
};

struct NVX_API KFbxLocal {
    KgeTVector mTranslation;  // t + p
    KgeMatrix44 mRotation;    // 3x3 part only
    KgeTVector mScaling;
};

// A global transform as nodes keep it: the matrix, its rotation part and the
// scaling that children inherit.
struct NVX_API KFbxGlobal {
    KgeMatrix44 mMatrix;
    KgeMatrix44 mRotation;
    KgeTVector mScaling{1.0, 1.0, 1.0};
};

// The global transform of a node with that local transform under a parent
// (null for none) by the node's inheritance type (kfbxnodetransform.cpp).
NVX_API KFbxGlobal KFbxComposeGlobal(const KFbxLocal& local, const KFbxGlobal* parent,
                                     int inheritType);

// The Euler rotation of a node's rotation order (spheric and unknown orders
// as XYZ).
NVX_API KgeMatrix44 KFbxEulerRotation(const KgeTVector& euler, int order);
// R = Post^-1 x E(r, order) x Pre (pre/post only where their bits are set).
NVX_API KgeMatrix44 KFbxLocalRotation(const KFbxLocalInputs& in);
// The translation p the pivots and offsets add for rotation R.
NVX_API KgeTVector KFbxPivotTranslation(const KFbxLocalInputs& in, const KgeMatrix44& rotation);
NVX_API KFbxLocal KFbxComputeLocal(const KFbxLocalInputs& in);
// The in-use bits of a pivot set's vectors (a vector is used when not zero).
NVX_API void KFbxPivotBits(const KgeTVector* vectors, uint32_t* pivotBits, uint32_t* rotationBits);
