/*
 * Reads a file into a toolkit scene. ReadFbxFile creates an importer on the manager and destroys
 * it once ImportInto returns, whatever the result. ImportInto picks a reader format from the
 * path's extension, opens the file, turns on the FBX read switches only when the format is one of
 * the FBX readers, and then imports. Failures are written to the host log as error lines.
 */
#include "plugin/fbxfileread.h"

#include <cstring>

#include "io/kfbxformats.h"
#include "io/kfbximporter.h"
#include "io/kstreamoptionsfbx.h"
#include "plugin/fbxformat.h"
#include "plugin/pluginstate.h"
#include "scene/kfbxsdkmanager.h"

namespace {

// The read switches an import turns on for FBX files: materials, textures,
// media, links, shapes, gobos and characters. Animation keeps its default.
constexpr int kImportStates[] = {KStreamOptionsFbx::eMaterials, KStreamOptionsFbx::eTextures,
                                 KStreamOptionsFbx::eMedia,     KStreamOptionsFbx::eLinks,
                                 KStreamOptionsFbx::eShapes,    KStreamOptionsFbx::eGobos,
                                 KStreamOptionsFbx::eCharacters};

bool IsFbxFormat(int format) {
    // The reader numbers from FBX binary through FBX encrypted are treated as one inclusive range.
    // Any reader outside it gets no FBX switches.
    return format >= eKFbxReaderFbxBinary && format <= eKFbxReaderFbxEncrypted;
}

void SwitchImportStatesOn(KFbxImporter& importer) {
    KStreamOptions* options = importer.GetImportOptions();
    // The options may be missing, or may belong to another reader's class. The IsA check is what
    // makes the static_cast below valid.
    if (options == nullptr || !options->IsA(&KStreamOptionsFbx::ClassInfo)) return;
    auto* fbx = static_cast<KStreamOptionsFbx*>(options);
    // Each listed switch is set to true. Any switch not in the table keeps the importer's own
    // value.
    for (const int state : kImportStates) fbx->SetOption(state, true);
}

void LogInitializeFailure(KFbxImporter& importer) {
    // Three error lines are written in order: the init-failed text, the "error returned" text,
    // then the importer's own error detail.
    PluginLog(kVXLogError, PluginText(kTextImportInitFailed));
    PluginLog(kVXLogError, PluginText(kTextErrorReturned));
    const KError& error = importer.GetError();
    PluginLog(kVXLogError, error.GetLastErrorDetail());
    const int code = error.GetLastErrorID();
    if (code == KFbxIO::eFileVersionNotSupportedYet ||
        code == KFbxIO::eFileVersionNotSupportedAnymore) {
        int major = 0, minor = 0, revision = 0;
        importer.GetFileVersion(major, minor, revision);
    }
    // A protected FBX file opens without its password (the import then finds
    // it); a reader that refuses the password already when opening is told
    // the same way.
    if (code == KFbxIO::ePasswordError) PluginLog(kVXLogError, PluginText(kTextPasswordProtected));
}

bool ImportInto(KFbxImporter& importer, KFbxScene& scene, const char* path) {
    // The format is set before Initialize so that the file is opened with the reader chosen from
    // the extension.
    importer.SetFileFormat(FbxReaderFormatOfPath(path));
    if (!importer.Initialize(path)) {
        LogInitializeFailure(importer);
        return false;
    }
    // The switches are set between Initialize and Import, so they act on this import only.
    if (IsFbxFormat(importer.GetFileFormat())) SwitchImportStatesOn(importer);
    if (importer.Import(scene)) return true;
    // Only the password error adds a log line here. Any other import failure just returns false.
    if (importer.GetError().GetLastErrorID() == KFbxIO::ePasswordError)
        PluginLog(kVXLogError, PluginText(kTextPasswordProtected));
    return false;
}

}  // namespace

int FbxReaderFormatOfPath(const char* path) {
    // A null path, a path without a dot, or an extension of exactly "fbx" gives FBX binary. The
    // comparison is case-sensitive, so "A.FBX" goes to the table instead. The last dot counts even
    // inside a directory name: "dir.v2/file" looks up "v2/file".
    const char* dot = path != nullptr ? std::strrchr(path, '.') : nullptr;
    if (dot == nullptr || std::strcmp(dot + 1, "fbx") == 0) return eKFbxReaderFbxBinary;
    const int format = KFbxFileFormatTable::FindReaderFormatByExtension(dot + 1);
    // A negative table result means the extension is unknown, and it falls back to FBX binary.
    return format >= 0 ? format : eKFbxReaderFbxBinary;
}

bool ReadFbxFile(KFbxSdkManager& manager, KFbxScene& scene, const char* path) {
    int major = 0, minor = 0, revision = 0;
    KFbxIO::GetCurrentFileVersion(major, minor, revision);
    KFbxImporter* importer = CreateKFbxImporter(manager);
    // If no importer can be made, the function returns false without a log line.
    if (importer == nullptr) return false;
    const bool read = ImportInto(*importer, scene, path);
    // The importer is destroyed after ImportInto on both success and failure. The result is kept
    // in `read` so it can be returned afterwards.
    DestroyKFbxImporter(manager, importer);
    return read;
}
