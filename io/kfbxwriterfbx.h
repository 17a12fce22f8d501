#pragma once
// KFbxWriterFbx: writes a scene as an FBX 5.8 file (ASCII or binary) in the
// version 5 object layout: definitions, objects, connections, takes and
// global settings, with each object's properties in a Properties block of one
// field per property, and each model's pivots and limits in its Pivots and
// Limits blocks (mapped as io/kfbxfbx5layout.h says). The geometry, deformer,
// material, texture, pose, generic node, scene information, generic object
// (characters, constraints, control sets, character poses) and take records
// are the FBX 6 writer's; the layout has neither relations nor a summary
// section, so the scene information is written among the objects only.
//
// Generic nodes, generic objects and the scene information keep their
// properties in a Properties60 block (see WriteTypedProperties): every
// property of theirs is their own, and the older form, which does not say a
// property's type, would lose them all. What the layout cannot carry is left
// out: user properties of models, materials and the other objects read back
// only onto objects that already have them.
#include "base/kexport.h"
#include "io/kfbxwriterfbx6.h"

class NVX_API KFbxWriterFbx : public KFbxWriterFbx6 {
  public:
    // File modes eASCII and eBINARY; a 5.8 file cannot be protected, so
    // eENCRYPTED is written as plain binary.
    KFbxWriterFbx(KFbxSdkManager& manager, int fileMode);

  protected:
    bool WriteScene(KFbxScene& scene, KStreamOptions* options) override;
    int GetFileVersion() const override { return 5800; }
};
