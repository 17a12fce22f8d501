#include "tools/scenecommands.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "base/kprogress.h"
#include "gltf/kgltfwriter.h"
#include "io/kfbxexporter.h"
#include "io/kfbxformats.h"
#include "io/kfbximporter.h"
#include "io/kfbxthumbnailtiff.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "tools/gltfconvert.h"
#include "tools/scenereport.h"

namespace {

constexpr int kFailed = 1;

int Fail(const char* what, const char* path, const KError& error) {
    fprintf(stderr, "fbxtool: %s %s: %s (%s)\n", what, path, error.GetLastErrorString(),
            error.GetLastErrorDetail());
    return kFailed;
}

// A bar on standard error, redrawn on each change; only on a terminal.
void DrawBar(void*, const KProgress::State& state) {
    constexpr int kWidth = 30;
    int filled = state.mTotal > 0 ? int(int64_t(state.mStep) * kWidth / state.mTotal) : 0;
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    int percent = state.mTotal > 0 ? int(int64_t(state.mStep) * 100 / state.mTotal) : 0;
    fprintf(stderr, "\r[%s] %3d%% %-40.40s", bar, percent, state.mText ? state.mText : "");
    if (state.mEnded) fputc('\n', stderr);
    fflush(stderr);
}

// Interrupting asks the operation under way to stop; the writer then leaves
// no file behind. Only an atomic store happens in the handler.
void AskToStop(int) {
    KProgress::Get().Cancel();
}

// Shows progress while alive, when standard error is a terminal, and turns
// an interrupt into a cancellation.
struct ProgressBar {
    bool shown = isatty(STDERR_FILENO) == 1;
    void (*previousInterrupt)(int) = nullptr;
    ProgressBar() {
        KProgress& progress = KProgress::Get();  // made before an interrupt can ask for it
        if (shown) progress.SetDisplay(DrawBar, nullptr);
        previousInterrupt = signal(SIGINT, AskToStop);
    }
    ~ProgressBar() {
        if (shown) KProgress::Get().SetDisplay(nullptr, nullptr);
        signal(SIGINT, previousInterrupt);
    }
};

// Imports `path` into a new scene of `manager`; null after printing the error.
KFbxScene* ImportScene(KFbxSdkManager& manager, KFbxImporter& importer, const char* path,
                       const char* password) {
    importer.SetPassword(password);
    if (!importer.Initialize(path)) {
        Fail("cannot open", path, importer.GetError());
        return nullptr;
    }
    KFbxScene* scene = manager.CreateKFbxScene();
    if (!scene) {
        fprintf(stderr, "fbxtool: out of memory\n");
        return nullptr;
    }
    if (!importer.Import(*scene)) {
        Fail("cannot import", path, importer.GetError());
        return nullptr;
    }
    return scene;
}

// What the output format could not carry, one line each.
void PrintWarnings(const char* path, const char* warnings) {
    for (const char* line = warnings; *line;) {
        const char* end = strchr(line, '\n');
        int length = end ? int(end - line) : int(strlen(line));
        fprintf(stderr, "fbxtool: %s: warning: %.*s\n", path, length, line);
        line = end ? end + 1 : line + length;
    }
}

}  // namespace

// The importer speaks first, so that a file it refuses is reported in its
// words; the header facts come from the field file afterwards.
int RunInfo(const char* path, const char* password, bool json, std::string& out) {
    KFbxSdkManager manager;
    KFbxImporter* importer = CreateKFbxImporter(manager);
    if (!importer) return fprintf(stderr, "fbxtool: out of memory\n"), kFailed;
    KFbxScene* scene = ImportScene(manager, *importer, path, password);
    if (!scene) return kFailed;
    SceneReport report;
    std::string error;
    const int format = importer->GetFileFormat();
    if (format > eKFbxReaderFbxEncrypted) {
        // Other formats have no FBX header: the report names the format instead.
        report.path = path;
        report.encoding = KFbxFileFormatTable::GetReaderFormat(format)->mDescription;
    } else if (!CollectFileFacts(report, path, password, error)) {
        fprintf(stderr, "fbxtool: cannot open %s: %s\n", path, error.c_str());
        return kFailed;
    }
    CollectImporterFacts(report, *importer);
    CollectSceneFacts(report, *scene);
    out = json ? FormatReportJson(report) : FormatReportText(report);
    return 0;
}

int RunConvert(const char* in, const char* out, int encoding, const char* password,
               const char* encryptWith, int version) {
    if (KGltfWriter::IsGltfFileName(out))
        return RunGltfConvert(in, out, password, encryptWith, version);
    ProgressBar bar;
    KFbxSdkManager manager;
    KFbxImporter* importer = CreateKFbxImporter(manager);
    KFbxExporter* exporter = CreateKFbxExporter(manager);
    if (!importer || !exporter) return fprintf(stderr, "fbxtool: out of memory\n"), kFailed;
    KFbxScene* scene = ImportScene(manager, *importer, in, password);
    if (!scene) return kFailed;
    exporter->Initialize(out);
    exporter->SetFileModeBinary(encoding != 0);
    const char* dot = strrchr(out, '.');
    const int row = dot ? KFbxFileFormatTable::FindWriterFormatByExtension(dot + 1) : -1;
    if (row > eKFbxWriterFbx5Ascii) {
        if (encryptWith || version == 5800) {
            fprintf(stderr, "fbxtool: %s: only FBX files are encrypted or written as FBX 5.8\n",
                    out);
            return 2;  // a usage error, as for glTF outputs
        }
        exporter->SetFileFormat(row);
    }
    if (version == 5800)
        exporter->SetFileFormat(encoding != 0 ? eKFbxWriterFbx5Binary : eKFbxWriterFbx5Ascii);
    if (encryptWith) {
        exporter->SetFileFormat(eKFbxWriterFbxEncrypted);
        auto* options = static_cast<KStreamOptionsFbx*>(exporter->GetExportOptions());
        if (!options) return fprintf(stderr, "fbxtool: out of memory\n"), kFailed;
        options->SetPassword(encryptWith);
    }
    if (!exporter->Export(*scene)) {
        if (!KProgress::Get().IsCancelled()) return Fail("cannot write", out, exporter->GetError());
        fprintf(stderr, "fbxtool: interrupted; %s was not written\n", out);
        return kFailed;
    }
    PrintWarnings(out, exporter->GetWarnings());
    return 0;
}

namespace {

// The take asked for; without a name the current take when it has a
// thumbnail, else the first take that has one.
const KFbxTakeInfo* ChooseTake(KFbxScene& scene, const char* name) {
    if (name) {
        for (int i = 0; i < scene.GetTakeInfoCount(); ++i)
            if (scene.GetTakeInfo(i)->mName == name) return scene.GetTakeInfo(i);
        return nullptr;
    }
    const KFbxTakeInfo* first = nullptr;
    for (int i = 0; i < scene.GetTakeInfoCount(); ++i) {
        const KFbxTakeInfo* info = scene.GetTakeInfo(i);
        if (info->mThumbnail.IsEmpty()) continue;
        if (info->mName == scene.GetCurrentTakeName()) return info;
        if (!first) first = info;
    }
    return first;
}

}  // namespace

int RunThumbnail(const char* path, const char* take, const char* out, const char* password,
                 ThumbnailForm form) {
    KFbxSdkManager manager;
    KFbxImporter* importer = CreateKFbxImporter(manager);
    if (!importer) return fprintf(stderr, "fbxtool: out of memory\n"), kFailed;
    KFbxScene* scene = ImportScene(manager, *importer, path, password);
    if (!scene) return kFailed;
    const KFbxTakeInfo* info = ChooseTake(*scene, take);
    if (!info || info->mThumbnail.IsEmpty()) {
        fprintf(stderr, "fbxtool: %s: %s%s%s\n", path, take ? "take " : "no take has a thumbnail",
                take ? take : "", take ? (info ? " has no thumbnail" : " does not exist") : "");
        return kFailed;
    }
    KFbxThumbnailTiff tiff;
    if (!tiff.Write(info->mThumbnail, out,
                    form.deflate ? KFbxThumbnailTiff::eCOMPRESSION_DEFLATE
                                 : KFbxThumbnailTiff::eCOMPRESSION_NONE,
                    form.ycbcr ? KFbxThumbnailTiff::eYCBCR : KFbxThumbnailTiff::eRGB))
        return Fail("cannot write", out, tiff.GetError());
    return 0;
}
