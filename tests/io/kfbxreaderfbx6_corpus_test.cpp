// Files written by other software: every FBX 5.8/6 file of the corpus reads
// into a scene without error, with the materials, textures and takes its
// manifest notes; FBX 7 files are refused cleanly.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "io/kfbxreaderfbx6.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnodeattribute.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {
namespace fs = std::filesystem;

fs::path CorpusDir() {
    const char* env = std::getenv("NVX_CORPUS_DIR");
    return fs::path(env && *env ? env : NVX_CORPUS_DIR);
}

struct Entry {
    std::string name;
    int version = 0;
    std::string note;
};

std::vector<Entry> LoadManifest() {
    std::vector<Entry> out;
    std::ifstream manifest(CorpusDir() / "MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::vector<std::string> col;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, '\t');) col.push_back(c);
        if (col.size() < 10) continue;
        out.push_back({col[0], std::atoi(col[7].c_str()), col[9]});
    }
    return out;
}

// The count the note gives before `what` ("3 material(s)"), 0 when absent.
int NoteCount(const std::string& note, const std::string& what) {
    const std::string key = " " + what + (what.find(' ') == std::string::npos ? "(s)" : "");
    size_t at = note.find(key);
    // "camera(s)" and not "producer camera(s)"
    while (at != std::string::npos && at >= 9 && note.compare(at - 9, 9, " producer") == 0)
        at = note.find(key, at + 1);
    if (at == std::string::npos) return 0;
    size_t start = at;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(note[start - 1]))) --start;
    return std::atoi(note.substr(start, at - start).c_str());
}

int NoteTakes(const std::string& note) {
    if (note.find("no Take entries") != std::string::npos) return 0;
    const size_t at = note.find("takes: ");
    if (at == std::string::npos) return 0;
    int count = 0;
    for (size_t q = note.find('\'', at); q != std::string::npos && q < note.find('|', at);
         q = note.find('\'', note.find('\'', q + 1) + 1))
        ++count;
    return count;
}

// The clusters of "skin deformer with N clusters", 0 when absent.
int NoteClusters(const std::string& note) {
    const size_t at = note.find("skin deformer with ");
    return at == std::string::npos ? 0 : std::atoi(note.c_str() + at + 19);
}

// The clusters listed by the geometries of the tree.
int CountClusters(KFbxScene& scene) {
    KBlockArrayOf<KFbxNode*> nodes;
    scene.FillNodeArray(nodes);
    int count = 0;
    for (KFbxNode* node : nodes)
        if (KFbxMesh* mesh = node->GetMesh())
            for (int i = 0; i < mesh->GetDeformerCount(); ++i)
                count += mesh->GetDeformer(i)->GetKind() == KFbxDeformer::eCLUSTER;
    return count;
}

// Whether some node of the tree has keys in the take of that name.
bool HasKeys(KFbxScene& scene, const char* take) {
    KBlockArrayOf<KFbxNode*> nodes;
    scene.FillNodeArray(nodes);
    for (KFbxNode* node : nodes) {
        const int at = node->FindTakeNode(take);
        KTime start, stop;
        if (at >= 0 && node->GetTakeNode(at)->GetAnimationInterval(start, stop)) return true;
    }
    return false;
}

// The nodes of the tree whose attribute is of `type`.
int CountInTree(KFbxScene& scene, KFbxNodeAttribute::EAttributeType type) {
    KBlockArrayOf<KFbxNode*> nodes;
    scene.FillNodeArray(nodes);
    int count = 0;
    for (KFbxNode* node : nodes)
        if (node->GetNodeAttribute() && node->GetNodeAttribute()->GetAttributeType() == type)
            ++count;
    return count;
}

TEST(KFbxReaderFbx6Corpus, EveryFileReadsWithTheCountsOfItsNotes) {
    const std::vector<Entry> entries = LoadManifest();
    if (entries.empty()) GTEST_SKIP() << "no corpus at " << CorpusDir();
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        KFbxSdkManager manager;
        KFbxReaderFbx6 reader(manager);
        const std::string path = (CorpusDir() / e.name).string();
        if (e.version >= 7000) {
            EXPECT_FALSE(reader.FileOpen(path.c_str()));
            EXPECT_EQ(reader.GetError().GetLastErrorID(), KFbxReader::eFileVersionNotSupportedYet);
            continue;
        }
        ASSERT_TRUE(reader.FileOpen(path.c_str())) << reader.GetError().GetLastErrorDetail();
        KStreamOptionsFbx* options = reader.GetReadOptions(false);
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(options->GetTakeCount(), NoteTakes(e.note));
        KFbxScene* scene = manager.CreateKFbxScene();
        ASSERT_TRUE(reader.Read(*scene, options)) << reader.GetError().GetLastErrorDetail();
        EXPECT_EQ(scene->GetMaterialCount(), NoteCount(e.note, "material"));
        EXPECT_EQ(scene->GetTextureCount(), NoteCount(e.note, "texture"));
        EXPECT_EQ(scene->GetTakeInfoCount(), NoteTakes(e.note));
        EXPECT_EQ(CountInTree(*scene, KFbxNodeAttribute::eMESH), NoteCount(e.note, "mesh model"));
        // Producer cameras become the scene's global cameras, outside the tree.
        const int producers = NoteCount(e.note, "producer camera");
        EXPECT_EQ(CountInTree(*scene, KFbxNodeAttribute::eCAMERA),
                  NoteCount(e.note, "camera") - producers);
        for (int i = 0; i < producers; ++i)
            EXPECT_NE(scene->GetGlobalCameraSettings().GetProducerCamera(i), nullptr);
        EXPECT_EQ(reader.GetMendCount(), 0) << reader.GetLastMend();
        EXPECT_EQ(CountInTree(*scene, KFbxNodeAttribute::eSKELETON),
                  NoteCount(e.note, "limb nodes"));
        EXPECT_EQ(CountClusters(*scene), NoteClusters(e.note));
        if (e.note.find("animated keys present") != std::string::npos) {
            EXPECT_TRUE(HasKeys(*scene, options->GetTake(0)->mName.Buffer()));
        }
        EXPECT_EQ(scene->GetPoseCount(), e.note.find("bind pose") != std::string::npos ? 1 : 0);
    }
}

}  // namespace

namespace {

// Reads bytes as a file; true when the read succeeded. A failure must leave
// a code and a detail.
bool ReadBytes(const std::string& bytes) {
    KFbxSdkManager manager;
    KFbxReaderFbx6 reader(manager);
    if (!reader.FileOpenMemory(bytes.data(), bytes.size())) {
        EXPECT_GE(reader.GetError().GetLastErrorID(), 0);
        return false;
    }
    KStreamOptionsFbx* options = reader.GetReadOptions(false);
    if (!options) return false;
    KFbxScene* scene = manager.CreateKFbxScene();
    const bool ok = reader.Read(*scene, options);
    if (!ok) {
        EXPECT_GE(reader.GetError().GetLastErrorID(), 0);
        EXPECT_STRNE(reader.GetError().GetLastErrorDetail(), "");
    }
    return ok;
}

// Damaged copies of the smaller real files: cut short at spread positions and
// with bytes overwritten. Reading them may fail, but never crashes, and each
// failure carries its code and detail.
TEST(KFbxReaderFbx6Corpus, DamagedFilesFailCleanly) {
    const std::vector<Entry> entries = LoadManifest();
    if (entries.empty()) GTEST_SKIP() << "no corpus at " << CorpusDir();
    for (const Entry& e : entries) {
        if (e.version >= 7000) continue;
        std::ifstream in(CorpusDir() / e.name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        if (bytes.size() > 300000) continue;
        SCOPED_TRACE(e.name);
        uint32_t seed = 12345;
        for (int k = 1; k < 8; ++k) ReadBytes(bytes.substr(0, bytes.size() * k / 8));
        for (int k = 0; k < 12; ++k) {
            std::string copy = bytes;
            for (int n = 0; n < 8; ++n) {
                seed = seed * 1103515245u + 12345u;
                copy[(seed >> 4) % copy.size()] = static_cast<char>(seed >> 24);
            }
            ReadBytes(copy);
        }
    }
}

}  // namespace
