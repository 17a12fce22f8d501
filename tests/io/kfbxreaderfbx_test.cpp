// The FBX 5 reader: a hand-made file in the version 5 layout read through the
// importer, in ASCII and binary, with its pivots, limits, character-link
// fields, older geometry fields and generic blocks mapped as documented; the
// switches that leave parts out; and damaged copies that fail cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "io/fbxfile/kfbx.h"
#include "io/fbxfile/kfbxtree.h"
#include "io/kfbximporter.h"
#include "io/kfbxreaderfbx.h"
#include "io/kstreamoptionsfbx.h"
#include "model/kproperty.h"
#include "scene/kfbxgenericnode.h"
#include "scene/kfbxlayer.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxskeleton.h"

namespace {

// NVX_TEST_DATA is a build-time macro naming the test data folder. The fixture is the ASCII
// version 5 file that the mapping and damage tests read.
const std::string kFixture = std::string(NVX_TEST_DATA) + "/fbx5/older_layout.fbx";

using E = KFbxLayerElement;

// The fixture copied into a binary 5.8 file (the field tree unchanged).
std::string BinaryCopy() {
    // One fixed path in the temporary folder is rewritten on each call.
    const std::string path = testing::TempDir() + "older_layout_binary.fbx";
    KFbx in, out;
    KFbxHeaderRecord header;
    // Opening the fixture fills `header`, which is reused for the copy so that only the version
    // changes.
    EXPECT_TRUE(in.ProjectOpen(kFixture.c_str(), &header));
    // 5800 makes the copy report 5.8.0, which the first test tells apart from the ASCII fixture's
    // 5000.
    header.mFileVersion = 5800;
    EXPECT_TRUE(out.ProjectCreate(path.c_str(), true, false, &header));
    // The field tree is copied unchanged, so the two files differ only in encoding and version.
    EXPECT_TRUE(KFbxCopyTree(in, out));
    EXPECT_TRUE(out.ProjectClose());
    return path;
}

// Holds a manager and a scene read through the importer. The manager is declared before the scene,
// so member initialization creates the scene from a manager that is already built.
struct Imported {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    int version = 0;

    // Reads through the importer; `off` lists switches turned off.
    explicit Imported(const std::string& path, std::initializer_list<int> off = {}) {
        KFbxImporter* importer = CreateKFbxImporter(manager);
        EXPECT_TRUE(importer->Initialize(path.c_str()))
            << importer->GetError().GetLastErrorDetail();
        auto* options = static_cast<KStreamOptionsFbx*>(importer->GetImportOptions());
        // Each listed option is set to false after Initialize and before Import, so it applies to
        // this read.
        for (int o : off) options->SetOption(o, false);
        EXPECT_TRUE(importer->Import(*scene)) << importer->GetError().GetLastErrorDetail();
        int major, minor, revision;
        importer->GetFileVersion(major, minor, revision);
        // The version is packed as major × 1000 + minor × 100 + revision, so 5.8.0 gives 5800 and
        // 5.0.0 gives 5000.
        version = major * 1000 + minor * 100 + revision;
    }
    // The search covers the whole tree below the root, so nested nodes such as "Bone" are found by
    // name.
    KFbxNode* Node(const char* name) { return scene->GetRootNode()->FindChild(name, true); }
};

KProperty& Prop(KFbxNode* node, const char* name) {
    // A missing property is reported with its name in the failure message.
    KProperty* p = node->GetProperties().FindProperty(name);
    EXPECT_NE(p, nullptr) << name;
    return *p;
}

std::vector<double> Vec(KFbxNode* node, const char* name) {
    // The buffer holds four zeroed values but only three are returned, so comparisons cover X, Y
    // and Z.
    double v[4] = {0, 0, 0, 0};
    Prop(node, name).GetValueAsVector(v);
    return {v[0], v[1], v[2]};
}

bool Flag(KFbxNode* node, const char* name) {
    return Prop(node, name).GetValueAsBool();
}

std::vector<int> Indices(const E* e) {
    std::vector<int> out;
    // A null element yields an empty list, so a missing layer element fails the comparison instead
    // of being dereferenced.
    for (int i = 0; e && i < e->GetIndexArray().GetCount(); ++i)
        out.push_back(e->GetIndexArray()[i]);
    return out;
}

std::string Generic(KFbxSdkManager& m, const char* node, const char* property) {
    KFbxGenericNode* g = m.FindGenericNode(node);
    // Marker strings stand in for null, so a missing object or property fails the string
    // comparison and shows which one was absent.
    if (!g) return "<no object>";
    KProperty* p = g->GetProperties().FindProperty(property);
    return p ? p->GetValueAsString().Buffer() : "<no property>";
}

void ExpectPivotsAndLimits(Imported& s) {
    KFbxNode* root = s.Node("Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Vec(root, "Lcl Translation"), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Vec(root, "Lcl Scaling"), (std::vector<double>{2, 2, 2}));
    EXPECT_EQ(Vec(root, "RotationOffset"), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(Vec(root, "RotationPivot"), (std::vector<double>{0, 2, 0}));
    EXPECT_EQ(Vec(root, "PreRotation"), (std::vector<double>{10, 0, 0}));
    EXPECT_EQ(Vec(root, "PostRotation"), (std::vector<double>{0, 0, 5}));
    EXPECT_EQ(Vec(root, "ScalingPivot"), (std::vector<double>{0, 0, 3}));
    // The node's own pivot set follows its properties.
    EXPECT_EQ(root->GetRotationPivot(KFbxNode::eSOURCE_SET)[1], 2.0);
    // Limits come as active flags, per-axis min and max switches, and their values. On Root,
    // translation X has both switches on and rotation Y has only its minimum on.
    EXPECT_TRUE(Flag(root, "TranslationActive"));
    EXPECT_TRUE(Flag(root, "RotationActive"));
    EXPECT_FALSE(Flag(root, "ScalingActive"));
    EXPECT_TRUE(Flag(root, "TranslationMinX"));
    EXPECT_TRUE(Flag(root, "TranslationMaxX"));
    EXPECT_EQ(Vec(root, "TranslationMin")[0], -5.0);
    EXPECT_EQ(Vec(root, "TranslationMax")[0], 5.0);
    EXPECT_TRUE(Flag(root, "RotationMinY"));
    EXPECT_FALSE(Flag(root, "RotationMaxY"));
    EXPECT_EQ(Vec(root, "RotationMin")[1], -30.0);
    EXPECT_EQ(Prop(root, "RotationOrder").GetValueAsInt(), 2);
    EXPECT_EQ(Prop(root, "AxisLen").GetValueAsDouble(), 4.0);

    // Switched-off pivots are not applied; an order out of range and a limit
    // record cut short are left out.
    KFbxNode* off = s.Node("Off");
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(Vec(off, "RotationPivot"), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(Prop(off, "RotationOrder").GetValueAsInt(), 0);
    EXPECT_FALSE(Flag(off, "ScalingMinZ"));
}

void ExpectCharacterLink(Imported& s) {
    KFbxNode* bone = s.Node("Bone");
    ASSERT_NE(bone, nullptr);
    ASSERT_NE(bone->GetSkeleton(), nullptr);
    // The skeleton's Size comes from the character-link fields of the same node.
    EXPECT_EQ(bone->GetSkeleton()->GetProperties()->FindProperty("Size")->GetValueAsDouble(), 33.0);
    // Character-link fields land on the node's own properties: the rotation order, the limit-only
    // rotation space and the per-axis rotation limits.
    EXPECT_EQ(Prop(bone, "RotationOrder").GetValueAsInt(), 4);
    EXPECT_TRUE(Flag(bone, "RotationSpaceForLimitOnly"));
    EXPECT_TRUE(Flag(bone, "RotationMinX"));
    EXPECT_TRUE(Flag(bone, "RotationMaxZ"));
    EXPECT_FALSE(Flag(bone, "RotationMaxX"));
    EXPECT_EQ(Vec(bone, "RotationMin")[0], -45.0);
    EXPECT_EQ(Vec(bone, "RotationMax")[2], 60.0);
}

void ExpectOlderGeometry(Imported& s) {
    KFbxNode* quad = s.Node("Quad");
    ASSERT_NE(quad, nullptr);
    KFbxMesh* mesh = quad->GetMesh();
    ASSERT_NE(mesh, nullptr);
    // Two polygons and two layers: the older per-mesh fields fill layer 0 and the GeometryLayer
    // block fills layer 1.
    EXPECT_EQ(mesh->GetPolygonCount(), 2);
    ASSERT_EQ(mesh->GetLayerCount(), 2);
    EXPECT_EQ(mesh->GetMaterialCount(), 2);
    KFbxLayer* layer = mesh->GetLayer(0);
    const E* materials = layer->GetMaterials();
    ASSERT_NE(materials, nullptr);
    // Materials are assigned per polygon by index, one index for each polygon: 0, then 1.
    EXPECT_EQ(materials->GetMappingMode(), E::eBY_POLYGON);
    EXPECT_EQ(materials->GetReferenceMode(), E::eINDEX_TO_DIRECT);
    EXPECT_EQ(Indices(materials), (std::vector<int>{0, 1}));
    const KFbxLayerElementTexture* textures = layer->GetTextures();
    ASSERT_NE(textures, nullptr);
    // One texture covers the whole mesh, with its blend mode and alpha carried over.
    EXPECT_EQ(textures->GetMappingMode(), E::eALL_SAME);
    EXPECT_EQ(Indices(textures), (std::vector<int>{0}));
    EXPECT_EQ(textures->GetBlendMode(), 1);
    EXPECT_EQ(textures->GetAlpha(), 0.5);
    const KFbxLayerElementUV* uv = layer->GetUVs();
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(uv->GetMappingMode(), E::eBY_POLYGON_VERTEX);
    EXPECT_EQ(uv->GetReferenceMode(), E::eINDEX_TO_DIRECT);
    EXPECT_EQ(uv->GetDirectArray().GetCount(), 4);
    // Six corners over two polygons index four UVs. The second polygon reuses UVs 0 and 2, giving
    // 0,1,2 and then 0,2,3.
    EXPECT_EQ(Indices(uv), (std::vector<int>{0, 1, 2, 0, 2, 3}));
    const KFbxLayerElementVertexColor* colors = layer->GetVertexColors();
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(colors->GetMappingMode(), E::eBY_CONTROL_POINT);
    ASSERT_EQ(colors->GetDirectArray().GetCount(), 4);
    // This is the third component of the third colour; there are four colours, one per control
    // point.
    EXPECT_EQ(colors->GetDirectArray()[2].mData[2], 1.0);
    const E* groups = layer->GetPolygonGroups();
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->GetMappingMode(), E::eBY_POLYGON);
    EXPECT_EQ(Indices(groups), (std::vector<int>{0, 1}));
    // GeometryLayer: the next layer, with per-corner UVs and one material.
    KFbxLayer* second = mesh->GetLayer(1);
    ASSERT_NE(second->GetUVs(), nullptr);
    EXPECT_EQ(second->GetUVs()->GetMappingMode(), E::eBY_POLYGON_VERTEX);
    EXPECT_EQ(second->GetUVs()->GetReferenceMode(), E::eDIRECT);
    // Direct UVs need one entry per polygon corner, which makes six here.
    EXPECT_EQ(second->GetUVs()->GetDirectArray().GetCount(), 6);
    ASSERT_NE(second->GetMaterials(), nullptr);
    EXPECT_EQ(second->GetMaterials()->GetMappingMode(), E::eALL_SAME);
    EXPECT_EQ(Indices(second->GetMaterials()), (std::vector<int>{0}));
}

void ExpectObjects(Imported& s) {
    ASSERT_EQ(s.scene->GetMaterialCount(), 2);
    // The first material's diffuse comes from the older property form: red 1 and blue 0.
    KgeRGBVector red = s.scene->GetMaterial(0)->GetDiffuse();
    EXPECT_EQ(red[0], 1.0);
    EXPECT_EQ(red[2], 0.0);
    // A Properties block below version 100 is not the older form: defaults stay.
    EXPECT_EQ(s.scene->GetMaterial(1)->GetDiffuse()[2], 0.8);
    // Generic blocks become generic nodes whose fields are read back as strings. A list value is
    // joined with commas, as in "Hero,biped".
    EXPECT_EQ(Generic(s.manager, "Hero", "CHARACTERIZE"), "1");
    EXPECT_EQ(Generic(s.manager, "Hero", "NAME"), "Hero,biped");
    EXPECT_EQ(Generic(s.manager, "Hero", "PROPS"), "1.5");
    EXPECT_EQ(Generic(s.manager, "Cams", "CameraIndex"), "2");
    EXPECT_EQ(Generic(s.manager, "Helper", "Note"), "kept");
    EXPECT_EQ(Generic(s.manager, "GoboManager", "GoboCount"), "3");
    // One take, and a time mode named "24" from the fixture's settings.
    EXPECT_EQ(s.scene->GetTakeInfoCount(), 1);
    EXPECT_EQ(s.scene->GetGlobalTimeSettings().GetTimeMode(), KTime::GetTimeModeFromName("24"));
}

TEST(KFbxReaderFbx, OlderLayoutReadsMappedInEitherEncoding) {
    // The binary copy is made once when the loop starts, and SCOPED_TRACE labels each failure with
    // the file in use.
    for (const std::string& path : {kFixture, BinaryCopy()}) {
        SCOPED_TRACE(path);
        Imported s(path);
        // The ASCII fixture reports 5000, and the copy reports the 5800 stamped by BinaryCopy.
        EXPECT_EQ(s.version, path == kFixture ? 5000 : 5800);
        ExpectPivotsAndLimits(s);
        ExpectCharacterLink(s);
        ExpectOlderGeometry(s);
        ExpectObjects(s);
    }
}

TEST(KFbxReaderFbx, SwitchesLeaveTheirPartsOut) {
    // Pivots, characters and gobos are switched off. "Cams" is not governed by any of these
    // switches and still appears.
    Imported s(kFixture, {KStreamOptionsFbx::ePivots, KStreamOptionsFbx::eCharacters,
                          KStreamOptionsFbx::eGobos});
    KFbxNode* root = s.Node("Root");
    ASSERT_NE(root, nullptr);
    // With pivots off, the rotation pivot stays zero even though Root carries one in the file.
    EXPECT_EQ(Vec(root, "RotationPivot"), (std::vector<double>{0, 0, 0}));
    EXPECT_TRUE(Flag(root, "TranslationActive"));  // limits do not depend on the switch
    EXPECT_EQ(s.manager.FindGenericNode("Hero"), nullptr);
    EXPECT_EQ(s.manager.FindGenericNode("Helper"), nullptr);
    EXPECT_EQ(s.manager.FindGenericNode("GoboManager"), nullptr);
    EXPECT_NE(s.manager.FindGenericNode("Cams"), nullptr);
}

// Older headers go to the FBX 5 reader through the importer, which reads the
// version 5 layout; an FBX 1 to 4 file is reported as 5.0.0.
TEST(KFbxReaderFbx, OlderHeadersReadThroughTheImporter) {
    struct Case {
        const char* firstLine;
        const char* version;  // FBXVersion of the header extension, or none
        int reported;
    };
    // A first line with no FBXVersion is read as version 5, and a version 3 header is also
    // reported as 5000. Only 5.8.0 keeps its own number.
    const Case cases[] = {{"; Filmbox 4.5 project file", nullptr, 5000},
                          {"; FBX 3.0.0 project file", "3000", 5000},
                          {"; FBX 5.0.0 project file", "5000", 5000},
                          {"; FBX 5.8.0 project file", "5800", 5800}};
    const std::string path = testing::TempDir() + "kfbxreaderfbx_header.fbx";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        // The header extension is written only when the case names a version, so the first case
        // relies on its first line alone.
        std::ofstream(path) << c.firstLine << "\n"
                            << (c.version ? std::string("FBXHeaderExtension:  {\n FBXVersion: ") +
                                                c.version + "\n}\n"
                                          : std::string())
                            << "Objects:  {\n Model: \"Model::A\", \"Null\" {\n"
                               "  Properties:  {\n   Version: 100\n   Lcl Translation: 4,5,6\n"
                               "  }\n }\n}\nConnections:  {\n"
                               " Connect: \"OO\", \"Model::A\", \"Model::Scene\"\n}\n";
        // Each file has one node "A" connected to the scene root. Its translation must read back
        // the same whatever the header says.
        Imported s(path);
        EXPECT_EQ(s.version, c.reported);
        KFbxNode* node = s.Node("A");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(Vec(node, "Lcl Translation"), (std::vector<double>{4, 5, 6}));
    }
    std::remove(path.c_str());
}

// A PolygonGroup that does not have one value per polygon is left out, and
// the reader says so.
TEST(KFbxReaderFbx, PolygonGroupNeedsOneValuePerPolygon) {
    // One triangle, with its last index written negative, carries three PolygonGroup values where
    // only one is needed.
    const std::string text =
        "; FBX 5.0.0 project file\nFBXHeaderExtension:  {\n FBXVersion: 5000\n}\n"
        "Objects:  {\n Model: \"Model::M\", \"Mesh\" {\n  Vertices: 0,0,0,1,0,0,1,1,0\n"
        "  PolygonVertexIndex: 0,1,-3\n  PolygonGroup: 0,1,2\n }\n}\n"
        "Connections:  {\n Connect: \"OO\", \"Model::M\", \"Model::Scene\"\n}\n";
    KFbxSdkManager manager;
    KFbxReaderFbx reader(manager);
    // The reader is used directly from memory so that its mend count and message can be checked.
    ASSERT_TRUE(reader.FileOpenMemory(text.data(), text.size()));
    KFbxScene* scene = manager.CreateKFbxScene();
    ASSERT_TRUE(reader.Read(*scene, reader.GetReadOptions()));
    // The mismatch is mended instead of failing the read: there is one mend, and its message names
    // the model.
    EXPECT_EQ(reader.GetMendCount(), 1);
    EXPECT_STREQ(reader.GetLastMend(),
                 "PolygonGroup without one value per polygon left out of Model::M");
    KFbxNode* node = scene->GetRootNode()->FindChild("M");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetMesh(), nullptr);
    KFbxLayer* layer = node->GetMesh()->GetLayer(0);
    // This passes whether layer 0 was never made or exists without polygon groups.
    EXPECT_TRUE(!layer || !layer->GetPolygonGroups());
}

std::string ReadAll(const std::string& path) {
    // The open is not checked, so a missing file gives an empty string, which the caller asserts
    // against.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Damaged copies of the fixture in both encodings: cut short and with bytes
// overwritten. Reading may fail but never crashes, and a failure carries its
// code and detail.
TEST(KFbxReaderFbx, DamagedFilesFailCleanly) {
    for (const std::string& path : {kFixture, BinaryCopy()}) {
        const std::string bytes = ReadAll(path);
        ASSERT_FALSE(bytes.empty());
        // A fixed seed makes the damage the same on every run, so a failure can be reproduced.
        uint32_t seed = 2024;
        for (int k = 0; k < 64; ++k) {
            // Runs 0 to 15 keep the first k/16 of the file, from nothing up to 15/16 of it. Runs
            // 16 to 63 keep the whole file and overwrite six bytes.
            std::string copy = bytes.substr(0, k < 16 ? bytes.size() * k / 16 : bytes.size());
            // The k >= 16 condition also keeps the empty copy made when k is 0 away from the
            // modulo by its size.
            for (int n = 0; k >= 16 && n < 6; ++n) {
                seed = seed * 1103515245u + 12345u;
                // Bits above the lowest four choose the position, and the top eight bits give the
                // new byte.
                copy[(seed >> 4) % copy.size()] = static_cast<char>(seed >> 24);
            }
            KFbxSdkManager manager;
            KFbxReaderFbx reader(manager);
            // A copy too damaged to open counts as a clean failure and is skipped.
            if (!reader.FileOpenMemory(copy.data(), copy.size())) continue;
            KStreamOptions* options = reader.GetReadOptions();
            KFbxScene* scene = manager.CreateKFbxScene();
            // Only a failed read is checked; a read that succeeds despite the damage is accepted.
            // When the options are null, the read is not attempted.
            if (options && !reader.Read(*scene, options)) {
                // A failure must carry an error code of zero or more and a non-empty detail.
                EXPECT_GE(reader.GetError().GetLastErrorID(), 0);
                EXPECT_STRNE(reader.GetError().GetLastErrorDetail(), "");
            }
        }
    }
}

}  // namespace
