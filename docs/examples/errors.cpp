// Errors: errors OUTDIR
// Nothing in the toolkit throws. A call that fails returns false (or null)
// and leaves a code and a detail text in the error object of the object that
// failed: GetLastErrorID() is the code (an enum of that class, -1 when none),
// GetLastErrorString() its text and GetLastErrorDetail() the particulars.
#include <cstdio>
#include <string>

#include "io/kfbximporter.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {

void Report(const char* what, const KError& error) {
    std::printf("%s: code %d, \"%s\" (%s)\n", what, error.GetLastErrorID(),
                error.GetLastErrorString(), error.GetLastErrorDetail());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    KFbxSdkManager* manager = KFbxSdkManager::Create();
    KFbxImporter* importer = CreateKFbxImporter(*manager);
    if (!importer) return 1;

    // A file that does not exist.
    const std::string missing = std::string(argv[1]) + "/no such file.fbx";
    bool missingFails = !importer->Initialize(missing.c_str());
    Report("missing file", importer->GetError());
    missingFails = missingFails && importer->GetError().GetLastErrorID() == KFbxIO::eFileNotOpened;

    // A file that is not an FBX file.
    const std::string text = std::string(argv[1]) + "/notes.fbx";
    if (std::FILE* f = std::fopen(text.c_str(), "wb")) {
        std::fputs("these are notes, not a scene\n", f);
        std::fclose(f);
    }
    KFbxScene* scene = manager->CreateKFbxScene();
    const bool garbageFails = !(importer->Initialize(text.c_str()) && importer->Import(*scene));
    Report("not an FBX file", importer->GetError());

    manager->Destroy();
    return missingFails && garbageFails ? 0 : 1;
}
