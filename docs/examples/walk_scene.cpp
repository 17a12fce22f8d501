// Walking the scene: walk_scene FILE
// Prints the node tree below the root, each node with its attribute: the kind
// of object it carries (mesh, camera, light, skeleton, ...) and, for a mesh,
// its size.
#include <cstdio>

#include "io/kfbximporter.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {

void Print(const KFbxNode& node, int depth) {
    std::printf("%*s%s", depth * 2, "", node.GetNameOnly().Buffer());
    if (const KFbxNodeAttribute* attribute = node.GetNodeAttribute()) {
        std::printf(" [%s]", attribute->GetTypeName());
        if (attribute->GetAttributeType() == KFbxNodeAttribute::eMESH) {
            const auto* mesh = static_cast<const KFbxMesh*>(attribute);
            std::printf(" %d points, %d polygons", mesh->GetControlPointsCount(),
                        mesh->GetPolygonCount());
        }
    }
    std::printf("\n");
    for (int i = 0; i < node.GetChildCount(); ++i) Print(*node.GetChild(i), depth + 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    KFbxSdkManager* manager = KFbxSdkManager::Create();
    KFbxImporter* importer = CreateKFbxImporter(*manager);
    KFbxScene* scene = manager->CreateKFbxScene();
    bool ok = importer && scene && importer->Initialize(argv[1]) && importer->Import(*scene);
    if (ok) {
        // The root node stands for the scene itself; its children are the
        // file's top-level nodes.
        KFbxNode* root = scene->GetRootNode();
        for (int i = 0; i < root->GetChildCount(); ++i) Print(*root->GetChild(i), 0);
        std::printf("%d nodes in all\n", root->GetChildCount(true));
    }
    manager->Destroy();
    return ok ? 0 : 1;
}
