#pragma once
// FBXExporter: the export converter. It walks the host scene's object list
// and builds a toolkit scene from it: one node per host object with its
// unique name, transform, geometry and keyed animation in the first pass;
// the hierarchy, cameras, lights and skins, which refer to other objects, in
// the second.
//
// The conversions live in one file each: fbxexporter.cpp (the passes, names,
// transforms and the hierarchy), exportmesh.cpp (meshes and their layers),
// exportmaterial.cpp (materials and textures), exportcameralight.cpp (cameras
// and lights), exportanimation.cpp (curves per animation range) and
// exportskin.cpp (skins as links).
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plugin/fbxnorvexconverter.h"
#include "plugin/host/vxmath.h"

class KFbxLink;
class KFbxMaterial;
class KFbxMesh;
class KFbxNode;
class KFbxSdkManager;
class KFbxTakeNodeContainer;
class KFbxTexture;
class KFCurve;
struct FDChannel;
struct VXMeshRecord;

// Name of the export's unit in failure statuses.
inline constexpr char kExporterSource[] = "FBXExporter";

// Unique names: the first object of a name keeps it, later ones get the name
// followed by a number (Box, Box1, Box2). An object asked twice gets the name
// it was given the first time.
class FDNameRegistry {
  public:
    // The name of `object`; `fetch` gives its host name on first request.
    template <class Fetch>
    const std::string& Unique(const void* object, Fetch&& fetch) {
        const auto known = mNames.find(object);
        if (known != mNames.end()) return known->second;
        return mNames.emplace(object, MakeUnique(fetch())).first->second;
    }

  private:
    std::string MakeUnique(const std::string& name);

    std::map<const void*, std::string> mNames;
    std::map<std::string, uint32_t> mCounts;
};

class FBXExporter : public FbxNorvexConverter {
  public:
    // Host light intensities are on a 0..1 scale; the toolkit's are percentages.
    class FDLightIntensityFunctor : public FDValueFunctorBase {
      public:
        float ApplyFloat(float value) const override { return static_cast<float>(value * 100.0); }
    };

    FBXExporter(KFbxScene* fbxScene, VXScene* scene, KFbxSdkManager* manager);

    FDStatus CountSteps() override;
    // Lists one take of the toolkit scene per animation range of the host, so
    // that the file carries the keys of every range.
    FDStatus Prepare() override;
    FDStatus FirstPass() override;
    FDStatus SecondPass() override;

    virtual FDStatus ConvertName(VXScene* object, KFbxNode* node);
    virtual FDStatus ConvertTransform(VXScene* object, KFbxNode* node);
    virtual FDStatus ConvertAnimation(VXScene* object, KFbxNode* node);
    virtual FDStatus ConvertAttribute(VXScene* object, KFbxNode* node);
    virtual FDStatus LinkAttribute(VXScene* object, KFbxNode* node);

    // The node made for a host object (the root node for the host scene), or null.
    KFbxNode* FindNode(const void* object) const;

    // The materials of a host mesh record onto layer 0 of `mesh`, with their
    // textures on the layers of their coordinate sets.
    FDStatus ExportMaterials(const VXMeshRecord& record, KFbxMesh& mesh);

  private:
    // One host object of each pass.
    FDStatus ExportObject(VXScene* object);
    FDStatus LinkObject(VXScene* object);

    // Meshes (exportmesh.cpp).
    FDStatus ConvertMesh(VXObject* source, KFbxMesh& mesh);

    // Materials and textures (exportmaterial.cpp).
    FDStatus MaterialOf(VXMaterial* material, KFbxMaterial*& result);
    FDStatus ExportMaterial(VXMaterial* material, KFbxMaterial*& result);
    FDStatus TextureOf(VXMaterial* material, uint32_t channel, KFbxTexture*& result);
    FDStatus ExportTexture(VXMaterial* material, uint32_t channel, KFbxTexture*& result);
    // The textures of a material onto the mesh's layers: of the whole mesh, or
    // of polygon `polygon` of `polygons`.
    FDStatus LayTextures(VXMaterial* material, KFbxMesh& mesh, int polygon, int polygons);

    // Cameras and lights (exportcameralight.cpp).
    FDStatus ExportLight(VXObject* light, KFbxNode* node);
    FDStatus ExportCamera(VXObject* camera, KFbxNode* node);

    // Skins (exportskin.cpp).
    FDStatus ExportSkin(VXObject* skin, KFbxNode* node);
    FDStatus NewLink(VXScene* bone, KFbxMesh& mesh, KFbxLink*& link);
    void ReplaceControlPoints(VXObject* skin, KFbxMesh& mesh);

    // Animation (exportanimation.cpp).
    FDStatus AnimateTransform(VXTransformTrack* track, VXAnimRange* range, KFbxNode& node);
    // The keys of a light's or camera's channel into its node's take nodes,
    // of a material's or texture's channel into the object's own.
    FDStatus AnimateChannel(VXObject* owner, KFbxNode& node, const FDChannel& channel);
    FDStatus AnimateChannel(VXMaterial* owner, KFbxTakeNodeContainer& container,
                            const FDChannel& channel);

    FDValueFunctorRadianToGrad mRadianToGrad{0.0f};
    FDLightIntensityFunctor mLightIntensity;
    std::map<const void*, KFbxNode*> mNodes;
    std::set<const void*> mLinked;  // objects the second pass has linked
    FDNameRegistry mNodeNames;
    FDNameRegistry mMaterialNames;
    std::map<const VXMaterial*, KFbxMaterial*> mMaterials;
    std::map<std::pair<const VXMaterial*, uint32_t>, KFbxTexture*> mTextures;
    FDNameRegistry mTextureNames;
    KFbxSdkManager* mManager;
};
