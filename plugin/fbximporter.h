#pragma once
// FBXImporter: the import converter. It walks the toolkit scene that the
// importer read and builds the host scene from it: one host node per toolkit
// node below the root (name, transforms, attribute, keyed animation) in the
// first pass, then skins and camera targets, which refer to other nodes, in the
// second.
//
// The conversions live in one file each: fbximporter.cpp (the passes),
// importtransform.cpp (names and transforms), importmesh.cpp (meshes, layers
// and surfaces, with importlayers.cpp reading the layer elements per corner
// and per polygon), importmaterial.cpp (host materials), importcameralight.cpp
// (cameras and lights), importskin.cpp (bones and skins) and
// importanimation.cpp (resampled animation).
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "plugin/fbxnorvexconverter.h"
#include "plugin/host/vxmath.h"
#include "scene/kfbxlayerarray.h"

class KFbxCamera;
class KFbxLayer;
class KFbxLight;
class KFbxMaterial;
class KFbxMesh;
class KFbxNode;
class KFbxSdkManager;
class KFbxTakeNodeContainer;
class KFbxTexture;
class KFCurve;
class KFCurveNode;
struct VXMesh;

// Name of the import's unit in failure statuses.
inline constexpr char kImporterSource[] = "FBXImporter.cpp";

class FBXImporter : public FbxNorvexConverter {
  public:
    // Toolkit light intensities are percentages; the host's 1 is full intensity.
    class FDLightIntensityFunctor : public FDValueFunctorBase {
      public:
        float ApplyFloat(float value) const override { return static_cast<float>(value / 100.0); }
    };

    FBXImporter(KFbxScene* fbxScene, VXScene* scene, KFbxSdkManager* manager);

    FDStatus CountSteps() override;
    FDStatus Prepare() override;
    FDStatus FirstPass() override;
    FDStatus SecondPass() override;
    FDStatus Finish() override;

    virtual FDStatus ConvertName(KFbxNode* node, VXScene* hostNode);
    virtual FDStatus ConvertTransform(KFbxNode* node, VXScene* hostNode);
    virtual FDStatus ConvertAnimation(KFbxNode* node, VXScene* hostNode);
    virtual FDStatus ConvertAttribute(KFbxNode* node, VXScene* hostNode);
    virtual FDStatus LinkAttribute(KFbxNode* node, VXScene* hostNode);

    // The host node made for a toolkit node, or null.
    VXScene* FindHostNode(KFbxNode* node) const;

    // One polygon's surface: its toolkit material (or none) and the textures
    // laid on it, in layer order, with the texture-coordinate channel of each.
    struct PolygonRecord {
        KFbxMaterial* material = nullptr;
        std::vector<KFbxTexture*> textures;
        std::vector<uint32_t> channels;
        bool operator==(const PolygonRecord&) const = default;
        bool operator<(const PolygonRecord& other) const;
    };

  private:
    // The passes.
    FDStatus ConvertNode(KFbxNode* node, VXScene* hostParent);
    // Queues the children of a node, last first, each with the host node
    // that becomes its host parent.
    static void PushChildren(KFbxNode* node, VXScene* hostNode,
                             std::vector<std::pair<KFbxNode*, VXScene*>>& pending);

    // Meshes (importmesh.cpp).
    FDStatus ConvertMesh(KFbxNode* node, VXScene* hostNode);
    FDStatus ConvertSurface(KFbxNode* node, VXScene* hostNode, bool nurb);
    FDStatus FillPolygons(const KFbxMesh& mesh, VXMesh& host);
    FDStatus FillLayers(KFbxMesh& mesh, VXMesh& host);
    FDStatus FillNormals(const KFbxMesh& mesh, const KFbxLayer& layer, VXMesh& host);
    FDStatus FillCoordinates(const KFbxMesh& mesh, const KFbxLayer& layer, uint32_t k,
                             VXMesh& host);
    FDStatus FillColours(const KFbxMesh& mesh, const KFbxLayer& layer, VXMesh& host);
    void ReadMaterials(KFbxMesh& mesh, const KFbxLayer& layer);
    void ReadTextures(KFbxMesh& mesh, const KFbxLayer& layer, uint32_t k);

    // Host materials (importmaterial.cpp).
    // Host materials of the first `polygons` polygons (the mesh's count).
    FDStatus AssignMaterials(VXMesh& host, size_t polygons);
    FDStatus AssignDefaultMaterial(VXMesh& host, size_t count);
    FDStatus MakeMaterial(const PolygonRecord& record, VXMaterial*& material);
    FDStatus SetMaterialValues(KFbxMaterial& source, VXMaterial& material);
    FDStatus SetTextureValues(KFbxTexture& texture, uint32_t channel, uint32_t mapChannel,
                              VXMaterial& material);

    // Cameras and lights (importcameralight.cpp).
    FDStatus ConvertLight(KFbxNode* node, VXScene* hostNode);
    FDStatus ConvertCamera(KFbxNode* node, VXScene* hostNode);
    FDStatus SetCameraView(KFbxCamera& camera, VXScene* hostNode, VXObject* hostCamera);
    FDStatus LinkCamera(KFbxNode* node, VXScene* hostNode);

    // Bones and skins (importskin.cpp).
    FDStatus ConvertBone(KFbxNode* node, VXScene* hostNode);
    FDStatus LinkSkin(KFbxNode* node, VXScene* hostNode);

    // Animation (importanimation.cpp).
    FDStatus AnimateTransform(KFbxNode* node, VXScene* hostNode, const char* take);
    // Resamples `count` curves of one take into track `number` of a host light,
    // camera or material; single curves go through `functor`.
    template <class HostObject>
    FDStatus ResampleChannel(HostObject* object, uint32_t number, const char* take,
                             KFCurve* const* curves, int count, const FDValueFunctorBase& functor);
    FDStatus AnimateMaterial(KFbxMaterial& source, VXMaterial& material);
    FDStatus AnimateTexture(KFbxTexture& texture, uint32_t channel, VXMaterial& material);
    FDStatus AnimateLight(KFbxNode* node, VXObject* light);
    FDStatus AnimateCamera(KFbxNode* node, VXObject* camera);
    VXAnimRange* Range(const char* take);
    float SampleRate() const;
    int32_t IntOption(const char* name, int32_t fallback) const;

    // The take names of the scene, in order, and whether each is animated
    // (every take but one named "Default").
    std::vector<const char*> AnimatedTakes() const;

    FDValueFunctorGradToRadian mGradToRadian{0.0f};
    FDLightIntensityFunctor mLightIntensity;
    std::map<KFbxNode*, VXScene*> mNodes;
    std::vector<PolygonRecord> mPolygons;
    // One index per corner of the layer element being converted; kept from
    // mesh to mesh so that its memory is touched once, not once per element.
    KFbxArray<uint32_t> mCornerScratch;
    KFbxSdkManager* mManager;

    // What ConvertTransform read for the node being converted.
    POINT3D mTranslation{};
    POINT3D mRotation{};  // radians
    POINT3D mScaling{};
    MATRIX3D mNodeMatrix;
    POINT3D mGeometricTranslation{};
    POINT3D mGeometricRotation{};  // radians
    POINT3D mGeometricScaling{};
    MATRIX3D mGeometricMatrix;
};
