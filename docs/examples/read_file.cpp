// Reading a file: read_file FILE
// Binds an importer to the file, looks at what the file holds, then imports
// it into a new scene.
#include <cstdio>

#include "io/kfbximporter.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    // The manager makes, owns and destroys every object of the toolkit.
    KFbxSdkManager* manager = KFbxSdkManager::Create();
    KFbxImporter* importer = CreateKFbxImporter(*manager);
    KFbxScene* scene = manager->CreateKFbxScene();
    if (!importer || !scene) return 1;

    // Initialize detects the format (ASCII or binary FBX) and opens the file.
    int ok = importer->Initialize(argv[1]);
    if (ok) {
        int major = 0, minor = 0, revision = 0;
        importer->GetFileVersion(major, minor, revision);
        std::printf("FBX %d.%d.%d, %d take(s)\n", major, minor, revision, importer->GetTakeCount());
        ok = importer->Import(*scene);
    }
    if (ok) {
        std::printf("nodes: %d, materials: %d, textures: %d\n", scene->GetNodeCount(),
                    scene->GetMaterialCount(), scene->GetTextureCount());
    } else {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1],
                     importer->GetError().GetLastErrorString());
    }
    manager->Destroy();  // destroys the importer and the scene too
    return ok ? 0 : 1;
}
