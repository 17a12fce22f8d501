// Real files written by other software, read and written again: what the
// writer makes of a read scene reads back and writes the same a second time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "io/fbxfile/kfbx.h"
#include "io/kfbxformats.h"
#include "io/kfbxreader.h"
#include "io/kfbxwriterfbx6.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "tests/io/fbxfile/fbxtest_util.h"

namespace {

namespace fs = std::filesystem;

fs::path CorpusDir() {
    const char* env = std::getenv("NVX_CORPUS_DIR");
    // The NVX_CORPUS_DIR environment variable overrides the compiled-in path of the same name, and
    // an empty value counts as unset.
    return fs::path(env && *env ? env : NVX_CORPUS_DIR);
}

// FBX 6 files of the corpus (FBX 7 files are refused by the reader).
std::vector<fs::path> Fbx6Files() {
    std::vector<fs::path> files;
    std::error_code ec;
    // Passing ec makes a missing or unreadable folder yield no files instead of throwing, so the
    // test skips.
    for (const auto& entry : fs::directory_iterator(CorpusDir(), ec)) {
        if (entry.path().extension() != ".fbx" && entry.path().extension() != ".FBX") continue;
        KFbx f;
        KFbxHeaderRecord h;
        // The file is kept only when its header version divided by 1000 is 6, for example 6100.
        // Files that ProjectOpen cannot open are skipped.
        if (f.ProjectOpen(entry.path().c_str(), &h) && h.mFileVersion / 1000 == 6)
            files.push_back(entry.path());
    }
    return files;
}

struct Loaded {
    KFbxSdkManager manager;
    // Members are initialized in declaration order, so manager exists before the scene is created
    // from it.
    KFbxScene* scene = manager.CreateKFbxScene();
    std::string error;

    explicit Loaded(const std::string& path) {
        KFbxReader* reader = KFbxCreateReaderFbx6(manager);
        bool ok = reader && reader->FileOpen(path.c_str());
        KStreamOptions* options = ok ? reader->GetReadOptions() : nullptr;
        ok = ok && reader->Read(*scene, options);
        if (!ok) error = reader ? reader->GetError().GetLastErrorDetail() : "no reader";
        if (reader) reader->FileClose();
        KDelete(reader);  // the reader owns its options
    }
};

std::string WriteScene(Loaded& loaded, int mode, const std::string& path) {
    KFbxWriterFbx6 writer(loaded.manager, mode);
    KStreamOptions* options = writer.GetWriteOptions();
    bool ok = writer.FileCreate(path.c_str()) && writer.Write(*loaded.scene, options);
    // FileClose runs even after a failed write, and a failed close also makes the result a
    // failure.
    ok = writer.FileClose() && ok;
    // Unlike the reader's options, the write options are deleted here by the caller.
    KDelete(options);
    return ok ? "" : writer.GetError().GetLastErrorDetail();
}

std::string Dump(const std::string& path) {
    KFbx f;
    return f.ProjectOpen(path.c_str()) ? DumpText(f) : "<open failed>";
}

std::string Block(const std::string& dump, const std::string& name) {
    // A block runs from a line starting with "name: {" up to, but not including, the next line
    // that starts with "}".
    size_t at = dump.find("\n" + name + ": {");
    if (at == std::string::npos) return "<no " + name + ">";
    size_t end = dump.find("\n}", at + 1);
    return dump.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(KFbxWriterFbx6Corpus, ReadScenesWriteBackTheSameTwice) {
    std::vector<fs::path> files = Fbx6Files();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << CorpusDir();
    RecordProperty("files", int(files.size()));
    const std::string base =
        testing::TempDir() + "kfbxwriterfbx6_corpus_" + std::to_string(getpid());
    for (const fs::path& file : files) {
        for (int mode : {KFbxWriter::eBINARY, KFbxWriter::eASCII}) {
            SCOPED_TRACE(file.filename().string() + (mode ? " binary" : " ascii"));
            Loaded original(file.string());
            ASSERT_EQ(original.error, "");
            std::string first = base + "_1.fbx", second = base + "_2.fbx";
            ASSERT_EQ(WriteScene(original, mode, first), "");
            Loaded again(first);
            ASSERT_EQ(again.error, "");
            ASSERT_EQ(WriteScene(again, mode, second), "");
            // The first file comes from the original scene and the second from its reread, so
            // equal blocks show that the writer's output stays the same across one round trip.
            std::string a = Dump(first), b = Dump(second);
            for (const char* block :
                 {"Definitions", "Objects", "Relations", "Connections", "Takes", "Version5"})
                EXPECT_EQ(Block(a, block), Block(b, block)) << block;
            std::remove(first.c_str());
            std::remove(second.c_str());
        }
    }
}

}  // namespace
