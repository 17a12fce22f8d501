#pragma once
// KFbxShape: a morph target of a geometry, its own control points and normals
// (attribute type 0). It takes part in a geometry through
// KFbxGeometry::AddShape, which gives it a name and a weight channel.
#include "base/kexport.h"
#include "scene/kfbxgeometrybase.h"

class NVX_API KFbxShape : public KFbxGeometryBase {
  public:
    explicit KFbxShape(KFbxSdkManager* manager) : KFbxGeometryBase(manager) {}

    EAttributeType GetAttributeType() const override { return eUNIDENTIFIED; }
    // The name of the blocks that hold shapes in files.
    const char* GetTypeName() const override { return "Shape"; }
};
