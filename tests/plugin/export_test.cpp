// The export protocol through the real module and in process: progress, unique
// names, transforms, the hierarchy, cancelling and the file write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "plugin/fbxexporter.h"
#include "plugin/host/vxprotocol.h"
#include "scene/kfbxmesh.h"
#include "tests/plugin/export_fixture.h"

namespace {

using ::testing::ElementsAre;

// Returns the text of the first host value whose number equals kVXSceneFailureText's number,
// converted to UTF-8, or an empty string when the export stored no such value; the tests compare
// against "" to confirm that no failure was reported.
std::string FailureText(const VxMemoryHost& host) {
    for (const VxValue& v : host.values)
        if (v.number == kVXSceneFailureText.number) return Utf8(v.text);
    return "";
}

// Copies every log entry's text as UTF-8 in the order the module logged it, so tests can index the
// lines directly.
std::vector<std::string> LogLines(const VxMemoryHost& host) {
    std::vector<std::string> lines;
    for (const VxLogEntry& e : host.log) lines.push_back(Utf8(e.text));
    return lines;
}

// Uses GetNameOnly so the result can be compared with the plain host names; GetName carries the
// "Model::" prefix, which is checked separately below.
std::vector<std::string> ChildNames(const KFbxNode* node) {
    std::vector<std::string> names;
    for (int i = 0; i < node->GetChildCount(); ++i)
        names.push_back(node->GetChild(i)->GetNameOnly().Buffer());
    return names;
}

// Even with no host nodes, the export succeeds, asks the host to prepare the write once, and
// reports progress once with a total of 0.
TEST(Export, EmptyHostSceneWritesARootOnlyFile) {
    LoadedPlugin p;
    const std::string path = TempFbxPath("export_empty");
    ASSERT_EQ(ExportThroughModule(p, path), 1u);
    EXPECT_EQ(p.host.prepareWrite, 1);
    ToolkitScene read;
    ASSERT_TRUE(ReadToolkit(path, read));
    // A node count of 0 means the file read back holds only the root, which the toolkit does not
    // count.
    EXPECT_EQ(read.scene->GetNodeCount(), 0);
    ASSERT_EQ(p.host.progress.size(), 1u);
    EXPECT_EQ(p.host.progress[0].total, 0);
    EXPECT_EQ(FailureText(p.host), "");
}

// The scene has A with child B, and C at the top, so 3 objects. Two passes over them give a total
// of 6 steps.
TEST(Export, ProgressCountsEveryObjectOfBothPasses) {
    LoadedPlugin p;
    HostBuilder b(p.host);
    VXScene* a = b.Node("A");
    b.Node("B", a);
    b.Node("C");
    ToolkitScene out;
    ASSERT_TRUE(ExportInProcess(p, out).ok);
    // The progress reports run from 0 to 6 inclusive, which makes 7 reports, and each report's
    // current equals its call index.
    ASSERT_EQ(p.host.progress.size(), 7u);
    for (size_t i = 0; i < p.host.progress.size(); ++i) {
        EXPECT_EQ(p.host.progress[i].current, static_cast<int32_t>(i));
        EXPECT_EQ(p.host.progress[i].total, 6);
    }
}

// In the second case, the third "Box" cannot take "Box1" because a host node already owns that
// name, so it becomes "Box2".
TEST(Export, EqualNamesAreNumberedAndNumberedNamesStayUnique) {
    const struct {
        const char* what;
        std::vector<const char*> names;
        std::vector<std::string> written;
    } cases[] = {
        {"three boxes", {"Box", "Box", "Box"}, {"Box", "Box1", "Box2"}},
        {"a box named like a numbered one", {"Box", "Box1", "Box"}, {"Box", "Box1", "Box2"}},
        {"different names", {"A", "B"}, {"A", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedPlugin p;
        HostBuilder b(p.host);
        // Each name becomes a top-level host node, so the names come back as root children in the
        // order they were built.
        for (const char* name : c.names) b.Node(name);
        ToolkitScene out;
        ASSERT_TRUE(ExportInProcess(p, out).ok);
        EXPECT_EQ(ChildNames(out.scene->GetRootNode()), c.written);
        // rfind with position 0 matches only at the start, so each full name must begin with
        // "Model::".
        for (int i = 0; i < out.scene->GetRootNode()->GetChildCount(); ++i)
            EXPECT_EQ(
                std::string(out.scene->GetRootNode()->GetChild(i)->GetName()).rfind("Model::", 0),
                0u);
    }
}

// The registry is keyed by address, so a and b are distinct objects even though both hold 0.
TEST(Export, AnObjectAskedTwiceKeepsItsFirstName) {
    FDNameRegistry names;
    int fetched = 0;
    const int a = 0, b = 0;
    // fetched counts how often the registry asks for a name. The third call, for &a, must return
    // the cached "Box" without calling fetch, so the count stays at 2.
    auto fetch = [&] {
        ++fetched;
        return std::string("Box");
    };
    EXPECT_EQ(names.Unique(&a, fetch), "Box");
    EXPECT_EQ(names.Unique(&b, fetch), "Box1");
    EXPECT_EQ(names.Unique(&a, fetch), "Box");
    EXPECT_EQ(fetched, 2);
}

TEST(Export, TransformsAndHierarchyFollowTheHostNodes) {
    LoadedPlugin p;
    HostBuilder b(p.host);
    VXScene* parent = b.Node("Parent");
    VXScene* child = b.Node("Child", parent);
    MATRIX3D m;
    m.Scale({2.0f, 3.0f, 4.0f});
    // A rotation of π/2 radians about X is expected back as 90 in GetDefaultR, because the toolkit
    // keeps rotation in degrees.
    m.Rotate({static_cast<float>(kFDPi / 2), 0.0f, 0.0f});
    m.Offset({1.0f, 2.0f, 3.0f});
    b.SetMatrix(child, m);
    ToolkitScene out;
    ASSERT_TRUE(ExportInProcess(p, out).ok);
    KFbxNode* node = out.Node("Child");
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->GetParent()->GetName(), "Model::Parent");
    const KgeTVector t = node->GetDefaultT(), r = node->GetDefaultR(), s = node->GetDefaultS();
    // The rows are translation, rotation in degrees and scale, in the same order as got.
    const double expected[3][3] = {{1, 2, 3}, {90, 0, 0}, {2, 3, 4}};
    const KgeTVector* got[3] = {&t, &r, &s};
    for (int v = 0; v < 3; ++v)
        for (int i = 0; i < 3; ++i) EXPECT_NEAR((*got[v])[i], expected[v][i], 1e-4) << v << i;
}

TEST(Export, CancelDuringTheFirstPassLeavesNoFile) {
    LoadedPlugin p;
    HostBuilder b(p.host);
    for (int i = 0; i < 4; ++i) b.Node("N");
    // Four nodes make a first pass of four steps, so progress 2 falls inside it. The run stops
    // before the host is asked to prepare the write.
    p.host.cancelAtProgress = 2;
    const std::string path = TempFbxPath("export_cancel");
    EXPECT_EQ(ExportThroughModule(p, path), 0u);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(p.host.prepareWrite, 0);
    EXPECT_THAT(FailureText(p.host), ::testing::HasSubstr("Interrupted"));
}

TEST(Export, AFailedWriteLeavesNoFileAndFailsTheExport) {
    LoadedPlugin p;
    HostBuilder b(p.host);
    b.Node("A");
    // The parent directory does not exist, so the file write fails. The failure shows up in the
    // log rather than as a failure value.
    const std::string path =
        (std::filesystem::path(testing::TempDir()) / "no_such_dir" / "out.fbx").string();
    EXPECT_EQ(ExportThroughModule(p, path), 0u);
    EXPECT_FALSE(std::filesystem::exists(path));
    const auto lines = LogLines(p.host);
    ASSERT_GE(lines.size(), 2u);
    // The log starts with the fixed "Error returned:" line, followed by a non-empty detail line
    // from the toolkit.
    EXPECT_EQ(lines[0], "Error returned:");
    EXPECT_FALSE(lines[1].empty());
}

TEST(Export, AWrittenFileIsBinaryFbx6WithTheNodes) {
    LoadedPlugin p;
    HostBuilder b(p.host);
    // Node returns the host node it creates, so the inner call makes Parent and the outer call
    // hangs Child under it.
    b.Node("Child", b.Node("Parent"));
    const std::string path = TempFbxPath("export_nodes");
    ASSERT_EQ(ExportThroughModule(p, path), 1u);
    std::ifstream in(path, std::ios::binary);
    // Only the first 18 bytes are read, which is the length of the expected header text.
    std::string magic(18, '\0');
    in.read(magic.data(), 18);
    EXPECT_EQ(magic, "Kaydara FBX Binary");
    ToolkitScene read;
    ASSERT_TRUE(ReadToolkit(path, read));
    ASSERT_NE(read.Node("Child"), nullptr);
    EXPECT_STREQ(read.Node("Child")->GetParent()->GetName(), "Model::Parent");
}

}  // namespace

namespace {

// A scene with a light whose intensity is keyed and a skinned mesh.
void BuildKeyedScene(VxMemoryHost& host) {
    // Lamp carries a point light and one position key. The light's intensity is keyed to 0.5 in
    // the Walk range, and Body is a cube mesh skinned to Bone.
    HostBuilder b(host);
    VXScene* lamp = b.Node("Lamp");
    VXLight* light = b.Light(lamp, kVXLightPoint);
    VXAnimRange* range = b.Range(u"Walk");
    const POINT3D p = {1, 2, 3};
    // Both keys sit at time 0 in Walk, so the export has to read one transform key and one channel
    // key.
    VXKey::SetPoint::Call(b.TransformKey(lamp, range, kVXKeyPosition, 0.0f), &p);
    VXKey::SetFloat::Call(b.ChannelKey(light, kVXTrackLightIntensity, range, 0.0f), 0.5f);
    VXScene* bone = b.Node("Bone");
    b.Bone(bone);
    VXScene* body = b.Node("Body");
    b.Mesh(body, kHostCubeVertices, kHostCubeQuads);
    // Vertex 0 of Body gets full weight (1.0) on Bone, so the skin query path runs.
    VXSkin::AddWeight::Call(b.Skin(body), 0, bone, 1.0f);
}

// Each listed query fails on its first call. Every one of them must end the export with 0 and no
// file, and leave a failure text that names the host-function error and the exporter.
TEST(Export, AHostQueryThatFailsEndsTheExportWithoutAFile) {
    const char* const refused[] = {"NodeList",    "NodeAt",   "GetName",  "RangeAt",
                                   "GetKeyValue", "GetFloat", "Influence"};
    for (const char* operation : refused) {
        SCOPED_TRACE(operation);
        LoadedPlugin p;
        BuildKeyedScene(p.host);
        // The second argument is the call number to refuse; 1 makes the very first call of that
        // operation fail.
        p.host.RefuseCall(operation, 1);
        const std::string path = TempFbxPath("export_refused");
        EXPECT_EQ(ExportThroughModule(p, path), 0u);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_THAT(FailureText(p.host), ::testing::HasSubstr("Error in Norvex function"));
        EXPECT_THAT(FailureText(p.host), ::testing::HasSubstr("FBXExporter"));
    }
}

// Refusing the geometry copy does not fail the export. The node still gets a mesh, but with zero
// control points.
TEST(Export, AMeshTheHostCannotCopyStaysEmpty) {
    LoadedPlugin p;
    HostBuilder b(p.host);
    b.Mesh(b.Node("Cube"), kHostCubeVertices, kHostCubeQuads);
    p.host.RefuseCall("QueryGeometry", 1);
    ToolkitScene out;
    ASSERT_TRUE(ExportInProcess(p, out).ok);
    ASSERT_NE(out.Node("Cube")->GetMesh(), nullptr);
    EXPECT_EQ(out.Node("Cube")->GetMesh()->GetControlPointsCount(), 0);
}

}  // namespace
