// fbxsample: writes the bundled sample scene, built through the scene API: a
// textured cube skinned to a two-bone skeleton (with its bind pose), a camera
// and a light, with a take that walks the skeleton's root and sways its
// second bone.
//   fbxsample OUT [--ascii|--binary]
// Exit codes: 0 written, 1 the scene or the file failed, 2 bad usage.
#include <cstdio>
#include <cstring>

#include "animation/kfcurve.h"
#include "base/ktime.h"
#include "io/kfbxexporter.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxlayer.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxpose.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxskeleton.h"
#include "scene/kfbxtexture.h"

namespace {

constexpr const char* kTake = "Walk";

// A node named `name` under `parent` carrying `attribute`; null on failure.
KFbxNode* AddNode(KFbxSdkManager& manager, KFbxNode* parent, const char* name,
                  KFbxNodeAttribute* attribute) {
    KFbxNode* node = manager.CreateKFbxNode(name);
    if (!node || !attribute || !parent->AddChild(node)) return nullptr;
    node->SetNodeAttribute(attribute);
    return node;
}

// A unit cube: eight corners, six quads, one UV square per face. Corners 0
// to 3 go round the bottom, 4 to 7 round the top above them, so that each
// face's corners follow its edge.
KFbxMesh* BuildCube(KFbxSdkManager& manager) {
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1},
                                     {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
    static const int kRing[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};  // x, z
    KFbxMesh* mesh = manager.CreateKFbxMesh();
    if (!mesh || !mesh->InitControlPoints(8)) return nullptr;
    for (int i = 0; i < 8; ++i)
        mesh->SetControlPointAt(KgeTVector(kRing[i & 3][0], i & 4 ? 2 : 0, kRing[i & 3][1]), i);
    if (!mesh->InitTextureUVIndices(2)) return nullptr;
    const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& p : uv) mesh->AddTextureUV(p[0], p[1]);
    // Material and texture by polygon, so that each face names its own.
    KFbxLayer* layer = mesh->GetLayer(0);
    if (!layer) return nullptr;
    for (KFbxLayerElement* e : {static_cast<KFbxLayerElement*>(layer->CreateMaterials()),
                                static_cast<KFbxLayerElement*>(layer->CreateTextures())}) {
        if (!e) return nullptr;
        e->SetMappingMode(KFbxLayerElement::eBY_POLYGON);
        e->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
    }
    for (const auto& face : kFaces) {
        mesh->BeginPolygon(0, 0);
        for (int corner = 0; corner < 4; ++corner) mesh->AddPolygon(face[corner], corner);
        mesh->EndPolygon();
    }
    return mesh;
}

bool Dress(KFbxSdkManager& manager, KFbxScene& scene, KFbxMesh& mesh) {
    KFbxMaterial* material = manager.CreateKFbxMaterial("Skin");
    KFbxTexture* texture = manager.CreateKFbxTexture("Checker");
    if (!material || !texture) return false;
    material->SetDiffuse(0.8, 0.6, 0.5);
    texture->SetFileName("checker.png");
    texture->SetRelativeFileName("checker.png");
    return mesh.AddMaterial(material) >= 0 && mesh.AddTexture(texture) >= 0 &&
           scene.AddMaterial(material) && scene.AddTexture(texture);
}

// A skin with one cluster per bone: the lower corners follow the first bone,
// the upper ones the second, the middle ring is shared.
bool Skin(KFbxSdkManager& manager, KFbxMesh& mesh, KFbxNode* bones[2]) {
    KFbxDeformer* skin = manager.CreateKFbxDeformer("BodySkin", "skin");
    if (!skin || mesh.AddDeformer(skin) < 0) return false;
    for (int b = 0; b < 2; ++b) {
        KFbxDeformer* cluster =
            manager.CreateKFbxDeformer(b ? "Cluster Spine" : "Cluster Hips", "cluster");
        if (!cluster || !cluster->SetLink(bones[b]) || mesh.AddDeformer(cluster) < 0) return false;
        for (int i = 0; i < 8; ++i) {
            bool upper = (i & 4) != 0;
            if (!cluster->AddControlPointIndex(i, upper == (b == 1) ? 0.75 : 0.25)) return false;
        }
    }
    return true;
}

// The bind pose: the bones and the body where the skin was bound.
bool BindPose(KFbxSdkManager& manager, KFbxScene& scene, KFbxNode* body, KFbxNode* bones[2]) {
    KFbxPose* pose = manager.CreateKFbxPose("BindPose", true);
    if (!pose || !scene.AddPose(pose)) return false;
    for (KFbxNode* node : {bones[0], bones[1], body})
        if (pose->Add(node, node->GetGlobalTransform()) < 0) return false;
    return true;
}

// One second of animation at 24 frames: the root moves forward, the spine
// sways.
bool Animate(KFbxScene& scene, KFbxNode* bones[2]) {
    for (int b = 0; b < 2; ++b)
        if (!bones[b]->CreateTakeNode(kTake)) return false;
    KFbxTakeInfo info;
    info.mName = kTake;
    info.mDescription = "a short walk";
    if (!scene.SetTakeInfo(info)) return false;
    scene.SetCurrentTake(kTake);
    KFCurve* forward = bones[0]->GetTransformCurve(KFbxNode::eTranslation, 2, true);
    KFCurve* sway = bones[1]->GetTransformCurve(KFbxNode::eRotation, 2, true);
    if (!forward || !sway) return false;
    for (int frame = 0; frame <= 24; frame += 6) {
        KTime time(KTime::kTicksPerSecond / 24 * frame);
        int f = forward->KeyInsert(time);
        int s = sway->KeyInsert(time);
        if (f < 0 || s < 0) return false;
        forward->KeySetValue(f, float(frame) / 12.0f);
        sway->KeySetValue(s, frame % 12 ? 15.0f : -15.0f);
    }
    return true;
}

KFbxScene* BuildScene(KFbxSdkManager& manager) {
    KFbxScene* scene = manager.CreateKFbxScene();
    if (!scene) return nullptr;
    KFbxNode* root = scene->GetRootNode();
    KFbxSkeleton* hips = manager.CreateKFbxSkeleton();
    KFbxSkeleton* spine = manager.CreateKFbxSkeleton();
    if (!hips || !spine) return nullptr;
    hips->SetSkeletonType(KFbxSkeleton::eROOT);
    spine->SetSkeletonType(KFbxSkeleton::eLIMB_NODE);
    KFbxNode* bones[2] = {AddNode(manager, root, "Hips", hips), nullptr};
    if (bones[0]) bones[1] = AddNode(manager, bones[0], "Spine", spine);
    KFbxMesh* mesh = BuildCube(manager);
    KFbxNode* body = mesh ? AddNode(manager, root, "Body", mesh) : nullptr;
    KFbxLight* light = manager.CreateKFbxLight();
    if (light) light->SetLightType(KFbxLight::eSPOT);
    if (!bones[1] || !body || !AddNode(manager, root, "Camera", manager.CreateKFbxCamera()) ||
        !AddNode(manager, root, "Lamp", light))
        return nullptr;
    bones[1]->SetDefaultT(KgeTVector(0, 1, 0));
    if (!Dress(manager, *scene, *mesh) || !Skin(manager, *mesh, bones) ||
        !BindPose(manager, *scene, body, bones) || !Animate(*scene, bones))
        return nullptr;
    return scene;
}

}  // namespace

int main(int argc, char** argv) {
    bool ascii = false;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--ascii") || !strcmp(argv[i], "--binary"))
            ascii = argv[i][2] == 'a';
        else if (argv[i][0] != '-' && !out)
            out = argv[i];
        else
            return fprintf(stderr, "usage: fbxsample OUT [--ascii|--binary]\n"), 2;
    }
    if (!out) return fprintf(stderr, "usage: fbxsample OUT [--ascii|--binary]\n"), 2;
    KFbxSdkManager manager;
    KFbxScene* scene = BuildScene(manager);
    if (!scene) return fprintf(stderr, "fbxsample: cannot build the sample scene\n"), 1;
    KFbxExporter* exporter = CreateKFbxExporter(manager);
    if (!exporter) return fprintf(stderr, "fbxsample: out of memory\n"), 1;
    exporter->Initialize(out);
    exporter->SetFileModeBinary(!ascii);
    if (!exporter->Export(*scene)) {
        const KError& e = exporter->GetError();
        fprintf(stderr, "fbxsample: cannot write %s: %s (%s)\n", out, e.GetLastErrorString(),
                e.GetLastErrorDetail());
        return 1;
    }
    return 0;
}
