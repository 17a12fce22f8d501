// fbxtool convert to glTF: reads the input into a scene and writes it with
// the glTF writer. What the writer could not carry as it was is printed as
// notes on standard error, so that nothing changes unseen.
#include "tools/gltfconvert.h"

#include <cstdio>
#include <filesystem>

#include "gltf/kgltfwriter.h"
#include "io/kfbximporter.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {

int Failed(const char* what, const char* path, KError& error) {
    fprintf(stderr, "fbxtool: %s %s: %s %s\n", what, path, error.GetLastErrorString(),
            error.GetLastErrorDetail());
    return 1;
}

}  // namespace

int RunGltfConvert(const char* in, const char* out, const char* password, const char* encryptWith,
                   int version) {
    if (encryptWith || version == 5800) {
        fprintf(stderr, "fbxtool: --encrypt-with and --version apply to FBX outputs only\n");
        return 2;
    }
    KFbxSdkManager manager;
    KFbxImporter* importer = CreateKFbxImporter(manager);
    KFbxScene* scene = manager.CreateKFbxScene();
    if (!importer || !scene) return fprintf(stderr, "fbxtool: out of memory\n"), 1;
    importer->SetPassword(password);
    if (!importer->Initialize(in)) return Failed("cannot open", in, importer->GetError());
    if (!importer->Import(*scene)) return Failed("cannot import", in, importer->GetError());
    KGltfWriter writer(manager);
    std::filesystem::path source(in);
    writer.SetMediaFolder(source.has_parent_path() ? source.parent_path().c_str() : ".");
    if (!writer.Write(*scene, out)) return Failed("cannot write", out, writer.GetError());
    for (const std::string& note : writer.GetReport().mNotes)
        fprintf(stderr, "fbxtool: note: %s\n", note.c_str());
    return 0;
}
