// Writing a file: write_file OUTDIR
// Builds a scene of one mesh (a triangle) under a node, writes it as a binary
// and as an ASCII FBX 6 file, and reads the binary one back.
#include <cstdio>
#include <string>

#include "io/kfbxexporter.h"
#include "io/kfbximporter.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {

KFbxScene* BuildScene(KFbxSdkManager& manager) {
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxNode* node = manager.CreateKFbxNode("Triangle");
    KFbxMesh* mesh = manager.CreateKFbxMesh();
    if (!scene || !node || !mesh || !mesh->InitControlPoints(3)) return nullptr;
    mesh->SetControlPointAt(KgeTVector(0, 0, 0), 0);
    mesh->SetControlPointAt(KgeTVector(1, 0, 0), 1);
    mesh->SetControlPointAt(KgeTVector(0, 1, 0), 2);
    mesh->BeginPolygon();
    for (int corner = 0; corner < 3; ++corner) mesh->AddPolygon(corner);
    mesh->EndPolygon();
    node->SetNodeAttribute(mesh);  // the node carries the mesh
    node->SetDefaultT(KgeTVector(0, 2, 0));
    if (!scene->GetRootNode()->AddChild(node)) return nullptr;
    return scene;
}

// Writes `scene` to `path`; a failed export leaves no file behind.
bool Write(KFbxSdkManager& manager, KFbxScene& scene, const std::string& path, bool binary) {
    KFbxExporter* exporter = CreateKFbxExporter(manager);
    if (!exporter || !exporter->Initialize(path.c_str())) return false;
    exporter->SetFileModeBinary(binary);
    bool ok = exporter->Export(scene);
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", path.c_str(), exporter->GetError().GetLastErrorString());
    DestroyKFbxExporter(manager, exporter);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string binary = std::string(argv[1]) + "/triangle.fbx";
    const std::string ascii = std::string(argv[1]) + "/triangle_ascii.fbx";
    KFbxSdkManager* manager = KFbxSdkManager::Create();
    KFbxScene* scene = BuildScene(*manager);
    bool ok =
        scene && Write(*manager, *scene, binary, true) && Write(*manager, *scene, ascii, false);

    KFbxImporter* importer = CreateKFbxImporter(*manager);
    KFbxScene* back = manager->CreateKFbxScene();
    ok = ok && importer && back && importer->Initialize(binary.c_str()) && importer->Import(*back);
    if (ok) {
        const KFbxNode* node = back->GetRootNode()->GetChild(0);
        const auto* mesh = static_cast<const KFbxMesh*>(node->GetNodeAttribute());
        std::printf("read back %s: %d points, %d polygon(s)\n", node->GetNameOnly().Buffer(),
                    mesh->GetControlPointsCount(), mesh->GetPolygonCount());
    }
    manager->Destroy();
    return ok ? 0 : 1;
}
