// Files written by other software: every FBX 5.8/6 file of the corpus reads
// into a scene without error, with the materials, textures and takes its
// manifest notes; FBX 7 files are refused cleanly.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/kalloc.h"
#include "io/kfbxreaderfbx6.h"
#include "io/kfbxwriterfbx6.h"
#include "io/kstreamoptionsfbx.h"
#include "model/kproperty.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnodeattribute.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace {
namespace fs = std::filesystem;

// An environment variable, when set and non-empty, wins over the build-time directory.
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
    // A missing manifest leaves the stream failed, the loop reads nothing, and the tests see an
    // empty list and skip.
    std::ifstream manifest(CorpusDir() / "MANIFEST.tsv");
    std::string line;
    // The first line is a header and is discarded.
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::vector<std::string> col;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, '\t');) col.push_back(c);
        // Rows with fewer than ten tab-separated columns are skipped; column 0 is the file name,
        // column 7 the version, where atoi gives 0 for text that is not a number, and column 9 the
        // note.
        if (col.size() < 10) continue;
        out.push_back({col[0], std::atoi(col[7].c_str()), col[9]});
    }
    return out;
}

// The count the note gives before `what` ("3 material(s)"), 0 when absent.
int NoteCount(const std::string& note, const std::string& what) {
    // A one-word name gets "(s)" and a leading space: "material" searches " material(s)", while
    // "mesh model" searches " mesh model" as it stands.
    const std::string key = " " + what + (what.find(' ') == std::string::npos ? "(s)" : "");
    // The key starts with its space, so at points just after the count's digits.
    size_t at = note.find(key);
    // "camera(s)" and not "producer camera(s)"
    while (at != std::string::npos && at >= 9 && note.compare(at - 9, 9, " producer") == 0)
        at = note.find(key, at + 1);
    // When the key is missing, or only appears after " producer", the count is 0.
    if (at == std::string::npos) return 0;
    // Walks back over digits: in "3 material(s)" the key is at 1, start moves to 0, and "3" is
    // parsed. With no digits, atoi of an empty string gives 0.
    size_t start = at;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(note[start - 1]))) --start;
    return std::atoi(note.substr(start, at - start).c_str());
}

int NoteTakes(const std::string& note) {
    // An explicit "no Take entries" wins over any list.
    if (note.find("no Take entries") != std::string::npos) return 0;
    const size_t at = note.find("takes: ");
    if (at == std::string::npos) return 0;
    int count = 0;
    // Quotes are counted in pairs up to the next '|': each step jumps past the closing quote to
    // the next opening one, so "takes: 'Walk', 'Run' |" gives 2. With no '|', the search runs to
    // the end of the note.
    for (size_t q = note.find('\'', at); q != std::string::npos && q < note.find('|', at);
         q = note.find('\'', note.find('\'', q + 1) + 1))
        ++count;
    return count;
}

// The clusters of "skin deformer with N clusters", 0 when absent.
int NoteClusters(const std::string& note) {
    const size_t at = note.find("skin deformer with ");
    // 19 is the length of "skin deformer with ", so atoi starts at the number: "skin deformer with
    // 4 clusters" gives 4.
    return at == std::string::npos ? 0 : std::atoi(note.c_str() + at + 19);
}

// The clusters listed by the geometries of the tree.
int CountClusters(KFbxScene& scene) {
    KBlockArrayOf<KFbxNode*> nodes;
    scene.FillNodeArray(nodes);
    int count = 0;
    // FillNodeArray lists the tree's nodes; only mesh attributes are searched for deformers.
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
        // A negative index means the node has no take node of that name.
        const int at = node->FindTakeNode(take);
        KTime start, stop;
        // GetAnimationInterval returning true is taken as the node having keys in that take.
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
        // Each manifest entry gets its own manager and reader, so nothing read from one file shows
        // in the next.
        KFbxReaderFbx6 reader(manager);
        const std::string path = (CorpusDir() / e.name).string();
        // Files of version 7000 or above must fail at FileOpen with the version error; nothing
        // more is checked for them.
        if (e.version >= 7000) {
            EXPECT_FALSE(reader.FileOpen(path.c_str()));
            EXPECT_EQ(reader.GetError().GetLastErrorID(), KFbxReader::eFileVersionNotSupportedYet);
            continue;
        }
        ASSERT_TRUE(reader.FileOpen(path.c_str())) << reader.GetError().GetLastErrorDetail();
        // The take count is taken from the read options after FileOpen and before Read, and must
        // already match the note.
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
        // No repair may be needed on a real file; the last repair is printed if any was made.
        EXPECT_EQ(reader.GetMendCount(), 0) << reader.GetLastMend();
        EXPECT_EQ(CountInTree(*scene, KFbxNodeAttribute::eSKELETON),
                  NoteCount(e.note, "limb nodes"));
        EXPECT_EQ(CountClusters(*scene), NoteClusters(e.note));
        if (e.note.find("animated keys present") != std::string::npos) {
            // Only the first take of the options is checked for keys.
            EXPECT_TRUE(HasKeys(*scene, options->GetTake(0)->mName.Buffer()));
        }
        // The note only says whether a bind pose is present, so the expected pose count is 1 or 0.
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
    // A failure at open or at read must still set an error code of 0 or more; after a read failure
    // the detail must also be non-empty.
    if (!reader.FileOpenMemory(bytes.data(), bytes.size())) {
        EXPECT_GE(reader.GetError().GetLastErrorID(), 0);
        return false;
    }
    KStreamOptionsFbx* options = reader.GetReadOptions(false);
    // When there are no options, the read counts as failed without further checks.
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
        // Version 7 files are refused outright by the reader, so they are not damaged.
        if (e.version >= 7000) continue;
        std::ifstream in(CorpusDir() / e.name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        // Only files of up to 300000 bytes are damaged.
        if (bytes.size() > 300000) continue;
        SCOPED_TRACE(e.name);
        // A fixed seed makes the damage the same on every run, so a failure can be replayed.
        uint32_t seed = 12345;
        // Seven cuts at k/8 of the length, for k from 1 to 7, so the shortest copy keeps one
        // eighth and the longest seven eighths.
        for (int k = 1; k < 8; ++k) ReadBytes(bytes.substr(0, bytes.size() * k / 8));
        for (int k = 0; k < 12; ++k) {
            std::string copy = bytes;
            for (int n = 0; n < 8; ++n) {
                // A linear congruential step: the position comes from the bits above the lowest
                // four, the new byte from the top eight.
                seed = seed * 1103515245u + 12345u;
                copy[(seed >> 4) % copy.size()] = static_cast<char>(seed >> 24);
            }
            // The result is ignored; the test checks that reading returns, and that any failure
            // carries its code and detail.
            ReadBytes(copy);
        }
    }
}

}  // namespace

namespace {

// What a read scene holds, as text: the tree with each node's attribute,
// properties, geometry sizes and per-take key counts, then the materials,
// textures and takes.
void Describe(KFbxNode& node, std::string& out) {
    out += node.GetName();
    if (KFbxNodeAttribute* a = node.GetNodeAttribute()) out += std::string(":") + a->GetTypeName();
    KObject& props = node.GetProperties();
    for (int i = 0; i < props.GetPropertyCount(); ++i) {
        KProperty* p = props.GetProperty(i);
        // Transient properties are left out of the text.
        if (p->GetFlag(ePropertyStateTransient)) continue;
        out += std::string(" ") + p->GetName() + "=" + p->GetValueAsString().Buffer();
    }
    if (KFbxMesh* mesh = node.GetMesh())
        out += " points=" + std::to_string(mesh->GetControlPointsCount()) +
               " polygons=" + std::to_string(mesh->GetPolygonCount()) +
               " layers=" + std::to_string(mesh->GetLayerCount()) +
               " deformers=" + std::to_string(mesh->GetDeformerCount());
    // Take nodes are described from index 1 on; index 0 is left out.
    for (int t = 1; t < node.GetTakeNodeCount(); ++t) {
        KTime start, stop;
        const bool keys = node.GetTakeNode(t)->GetAnimationInterval(start, stop);
        out += std::string(" take ") + node.GetTakeNodeName(t) + "=" +
               (keys ? std::to_string(start.Get()) + ".." + std::to_string(stop.Get()) : "-");
    }
    out += "\n";
    // Children follow their parent, depth first in child order, so the text also records the
    // tree's shape.
    for (int i = 0; i < node.GetChildCount(); ++i) Describe(*node.GetChild(i), out);
}

std::string Describe(KFbxScene& scene) {
    std::string out;
    Describe(*scene.GetRootNode(), out);
    // The scene-wide counts follow on one line after the last node.
    out += "materials=" + std::to_string(scene.GetMaterialCount()) +
           " textures=" + std::to_string(scene.GetTextureCount()) +
           " takes=" + std::to_string(scene.GetTakeInfoCount()) +
           " poses=" + std::to_string(scene.GetPoseCount());
    return out;
}

bool ReadFile(const std::string& path, KFbxSdkManager& manager, KFbxScene*& scene) {
    KFbxReaderFbx6 reader(manager);
    // The scene is created before the file is opened, so the caller's pointer is set even when
    // reading fails.
    scene = manager.CreateKFbxScene();
    if (!reader.FileOpen(path.c_str())) return false;
    KStreamOptionsFbx* options = reader.GetReadOptions(false);
    return options && reader.Read(*scene, options);
}

// Each real file read, written back as ASCII and as binary and read again
// gives the same scene.
TEST(KFbxReaderFbx6Corpus, WrittenBackFilesReadTheSame) {
    const std::vector<Entry> entries = LoadManifest();
    if (entries.empty()) GTEST_SKIP() << "no corpus at " << CorpusDir();
    // One copy in the build directory is reused for every file and both modes, and removed at the
    // end.
    const std::string copy = std::string(NVX_BINARY_DIR) + "/reader_corpus_copy.fbx";
    for (const Entry& e : entries) {
        if (e.version >= 7000) continue;
        SCOPED_TRACE(e.name);
        KFbxSdkManager manager;
        KFbxScene* scene = nullptr;
        ASSERT_TRUE(ReadFile((CorpusDir() / e.name).string(), manager, scene));
        // The description of the first read is the reference that both written copies must match.
        const std::string original = Describe(*scene);
        for (int mode : {0, 1}) {
            SCOPED_TRACE(mode ? "binary" : "ascii");
            // Mode 0 writes ASCII and mode 1 binary, as the trace names them.
            KFbxWriterFbx6 writer(manager, mode);
            ASSERT_TRUE(writer.FileCreate(copy.c_str()));
            KStreamOptions* options = writer.GetWriteOptions();
            const bool written = writer.Write(*scene, options);
            // The write options are freed before the assert on the result, so a failed write does
            // not return with them still held.
            KDelete(options);
            ASSERT_TRUE(written) << writer.GetError().GetLastErrorDetail();
            ASSERT_TRUE(writer.FileClose());
            // A separate manager reads the copy, so the reread scene shares no objects with the
            // first one.
            KFbxSdkManager again;
            KFbxScene* reread = nullptr;
            ASSERT_TRUE(ReadFile(copy, again, reread));
            EXPECT_EQ(Describe(*reread), original);
        }
    }
    std::remove(copy.c_str());
}

}  // namespace
