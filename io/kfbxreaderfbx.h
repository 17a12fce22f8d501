#pragma once
// KFbxReaderFbx: reads FBX files of versions below 6, and 5.8 files that keep
// the version 5 object layout, into a scene.
//
// The version 5 layout has the sections of an FBX 6 file in the same order
// (definitions, objects, connections, takes, global settings), so the reader
// walks them with the FBX 6 reader's machinery and adds what the older layout
// holds beyond it: property blocks of one field per property, the Pivots and
// Limits blocks and the character-link fields of models, the older geometry
// fields of meshes, and the generic persistence, gobo, switcher and character
// blocks, which are kept as generic objects. How each older field maps onto
// the scene is documented beside the code (kfbxreaderfbx.cpp and
// kfbxreaderfbxgeometry.cpp).
#include "base/kexport.h"
#include "io/kfbxreaderfbx6.h"

class NVX_API KFbxReaderFbx : public KFbxReaderFbx6 {
  public:
    explicit KFbxReaderFbx(KFbxSdkManager& manager);

    bool ReadModelExtras(KFbxObjectReadContext& context, KFbxNode& node,
                         const char* fullName) override;
    bool ReadOtherObject(KFbxObjectReadContext& context, const char* fieldName,
                         const char* fullName, const char* subType) override;
    bool ReadSceneExtras(KFbxObjectReadContext& context) override;
};
