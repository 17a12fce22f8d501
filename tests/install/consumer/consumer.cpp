// Reads an FBX file through the installed toolkit and prints its node count.
#include <cstdio>

#include "io/kfbximporter.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    KFbxSdkManager* manager = KFbxSdkManager::Create();
    KFbxImporter* importer = CreateKFbxImporter(*manager);
    KFbxScene* scene = manager->CreateKFbxScene();
    bool ok = importer->Initialize(argv[1]) && importer->Import(*scene);
    if (ok)
        std::printf("nodes: %d\n", scene->GetNodeCount());
    else
        std::fprintf(stderr, "%s\n", importer->GetError().GetLastErrorString());
    manager->Destroy();
    return ok ? 0 : 1;
}
