// The FBX 6 reader on small hand-written files: properties, objects,
// connections, takes, global settings, the content summary and failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "animation/kfbxtakenodecontainer.h"
#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "base/kalloc.h"
#include "base/kprogress.h"
#include "io/kfbxreaderfbx6.h"
#include "io/kfbxwriterfbx6.h"
#include "io/kstreamoptionsfbx.h"
#include "model/kproperty.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxcameraswitcher.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxlayer.h"
#include "scene/kfbxlink.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnurb.h"
#include "scene/kfbxpatch.h"
#include "scene/kfbxpose.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxshape.h"
#include "scene/kfbxtexture.h"
#include "scene/kfbxvideo.h"

namespace {

const char* const kHeader =
    "; FBX 6.1.0 project file\n"
    "FBXHeaderExtension:  {\n    FBXHeaderVersion: 1003\n    FBXVersion: 6100\n}\n";

// Reads `body` (everything after the header) into a fresh scene.
struct Fixture {
    // Kept as a member so the buffer handed to FileOpenMemory lives as long as the fixture and its
    // reader.
    std::string text;
    // Members are built in declaration order. The manager must come before the reader and the
    // scene, which are both created from it; moving it lower would hand them an unbuilt manager.
    KFbxSdkManager manager;
    KFbxReaderFbx6 reader{manager};
    KFbxScene* scene = manager.CreateKFbxScene();
    // Null until Open succeeds. Tests that change options, such as the key reduction, set them
    // between Open and Read.
    KStreamOptionsFbx* options = nullptr;

    explicit Fixture(const std::string& body) : text(std::string(kHeader) + body) {}
    // Opening and reading are split so tests can inspect the take list, set options or check open
    // errors before Read. Returns false when the memory open fails or when no read options come
    // back.
    bool Open() {
        if (!reader.FileOpenMemory(text.data(), text.size())) return false;
        options = reader.GetReadOptions(false);
        return options != nullptr;
    }
    // Short-circuits: Read is never called when Open failed, so options is not null whenever Read
    // runs.
    bool Read() { return Open() && reader.Read(*scene, options); }
    // Tests pass names without the "Model::" prefix that the file uses, as FindNode("Cube") for
    // "Model::Cube". A missing node yields null rather than a crash, so ASSERT_NE can report it.
    KProperty* NodeProperty(const char* node, const char* name) {
        KFbxNode* n = manager.FindNode(node);
        return n ? n->GetProperties().FindProperty(name) : nullptr;
    }
};

// Each Properties60 line is name, type, flags, then values; after a scalar come its minimum and
// maximum, as Count 7 with range 0 to 10. In the flags, A marks animatable, + animated and U
// user-defined, as the checks below expect.
TEST(KFbxReaderFbx6, Properties60ReadsEveryValueKindWithItsFlags) {
    Fixture f(
        "Objects:  {\n"
        "  Model: \"Model::Cube\", \"Null\" {\n"
        "    Properties60:  {\n"
        "      Property: \"Lcl Translation\", \"Lcl Translation\", \"A+\",1,2,3\n"
        "      Property: \"Count\", \"int\", \"U\",7,0,10\n"
        "      Property: \"Weight\", \"Number\", \"AU\",0.5,-1,1\n"
        "      Property: \"Flag\", \"bool\", \"U\",1,0,1\n"
        "      Property: \"Label\", \"KString\", \"U\", \"hello\",0,0\n"
        "      Property: \"Mode\", \"Enum\", \"AU\",2, \"a~b~c\"\n"
        "      Property: \"Tint\", \"ColorRGB\", \"U\",0.1,0.2,0.3,0,1\n"
        "      Property: \"Where\", \"Vector3D\", \"U\",4,5,6,0,0\n"
        "      Property: \"Plain\", \"double\", \"\",9.5\n"
        "    }\n"
        "  }\n"
        "}\n");
    // On failure the reader's last error detail is printed next to the assertion.
    ASSERT_TRUE(f.Read()) << f.reader.GetError().GetLastErrorDetail();

    KProperty* t = f.NodeProperty("Cube", "Lcl Translation");
    ASSERT_NE(t, nullptr);
    // Room for four components; the checks read no further than index 2.
    double v[4];
    ASSERT_TRUE(t->GetValueAsVector(v));
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[2], 3.0);
    // The "A+" flags make the translation animated, and without U it stays a built-in property.
    EXPECT_TRUE(t->IsAnimated());
    EXPECT_FALSE(t->IsUserDefined());

    // Expected outcome for one scalar property. Minimum and maximum are 0 where the file gives
    // none, as for Mode and Plain.
    struct Case {
        const char* name;
        int kind;
        double value;
        bool animatable;
        double minimum, maximum;
    };
    // Label, Tint and Where are checked after the loop, since their values are a string or a
    // vector.
    const Case cases[] = {
        {"Count", eKindInt, 7, false, 0, 10},     {"Weight", eKindDouble, 0.5, true, -1, 1},
        {"Flag", eKindBool, 1, false, 0, 1},      {"Mode", eKindEnum, 2, true, 0, 0},
        {"Plain", eKindDouble, 9.5, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KProperty* p = f.NodeProperty("Cube", c.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetValueKind(), c.kind);
        EXPECT_EQ(p->GetValueAsDouble(), c.value);
        EXPECT_EQ(p->IsAnimatable(), c.animatable);
        // Plain, with an empty flags field, is the only row expected not to be user-defined; every
        // other row has U.
        EXPECT_EQ(p->IsUserDefined(), std::strcmp(c.name, "Plain") != 0);
        EXPECT_EQ(p->GetMinimum(), c.minimum);
        EXPECT_EQ(p->GetMaximum(), c.maximum);
    }
    EXPECT_STREQ(f.NodeProperty("Cube", "Label")->GetValueAsString().Buffer(), "hello");
    // The enum labels come back as the single "~"-separated string the file holds, not split.
    KStringList* labels = f.NodeProperty("Cube", "Mode")->GetEnumList(false);
    ASSERT_NE(labels, nullptr);
    EXPECT_STREQ(labels->GetText().Buffer(), "a~b~c");
    // Tint carries three components and then two more values; the vector check reads the second
    // component, 0.2.
    ASSERT_TRUE(f.NodeProperty("Cube", "Tint")->GetValueAsVector(v));
    EXPECT_EQ(v[1], 0.2);
    EXPECT_EQ(f.NodeProperty("Cube", "Tint")->GetValueKind(), eKindColorRGB);
    ASSERT_TRUE(f.NodeProperty("Cube", "Where")->GetValueAsVector(v));
    EXPECT_EQ(v[2], 6.0);
}

// Parent is hidden and shaded with letter T, and Child is declared twice. The connections attach
// Parent to the scene root and Child under Parent. They then try Parent under Child, which would
// close a cycle, and an object named Ghost that no section declares. The last one gives the
// texture its video.
const char* const kObjects =
    "Objects:  {\n"
    "  Model: \"Model::Parent\", \"Null\" {\n    Hidden: \"True\"\n    Shading: T\n  }\n"
    "  Model: \"Model::Child\", \"Null\" {\n  }\n"
    "  Model: \"Model::Child\", \"Null\" {\n  }\n"
    "  Material: \"Material::Red\", \"\" {\n    ShadingModel: \"lambert\"\n"
    "    Properties60:  {\n      Property: \"Opacity\", \"double\", \"\",0.25\n    }\n  }\n"
    "  Texture: \"Texture::Wood\", \"TextureVideoClip\" {\n"
    "    FileName: \"wood.png\"\n    RelativeFilename: \"tex/wood.png\"\n"
    "    ModelUVScaling: 2,3\n    Texture_Alpha_Source: \"Black\"\n    Cropping: 1,2,3,4\n  }\n"
    "  Video: \"Video::Wood\", \"Clip\" {\n    Filename: \"wood.png\"\n  }\n"
    "}\n"
    "Connections:  {\n"
    "  Connect: \"OO\", \"Model::Parent\", \"Model::Scene\"\n"
    "  Connect: \"OO\", \"Model::Child\", \"Model::Parent\"\n"
    "  Connect: \"OO\", \"Model::Parent\", \"Model::Child\"\n"
    "  Connect: \"OO\", \"Model::Ghost\", \"Model::Scene\"\n"
    "  Connect: \"OO\", \"Video::Wood\", \"Texture::Wood\"\n"
    "}\n";

// Checks the node tree, the mends for the rejected connections, and the material and texture
// fields.
TEST(KFbxReaderFbx6, ObjectsAndConnectionsBuildTheScene) {
    Fixture f(kObjects);
    ASSERT_TRUE(f.Read()) << f.reader.GetError().GetLastErrorDetail();
    KFbxNode* root = f.scene->GetRootNode();
    // Only Parent reaches the root: the Ghost connection is dropped and Child hangs below Parent.
    ASSERT_EQ(root->GetChildCount(), 1);
    KFbxNode* parent = root->GetChild(0);
    EXPECT_STREQ(parent->GetName(), "Model::Parent");
    // Hidden: "True" in the file reads as not visible.
    EXPECT_FALSE(parent->GetVisibility());
    EXPECT_EQ(parent->GetShadingMode(), KFbxNode::ShadingModeFromLetter('T'));
    ASSERT_EQ(parent->GetChildCount(), 1);
    // A repeated name makes a second object; connections find the first.
    EXPECT_EQ(parent->GetChild(0), f.manager.FindNode("Child"));
    // Parent and both Child objects exist as nodes, though only one Child is connected.
    EXPECT_EQ(f.manager.GetNodeCount() >= 3, true);
    // The cycle and the unknown object are left out, each a mend.
    EXPECT_EQ(f.reader.GetMendCount(), 2);

    ASSERT_EQ(f.scene->GetMaterialCount(), 1);
    KFbxMaterial* red = f.scene->GetMaterial(0);
    EXPECT_STREQ(red->GetShadingModel(), "lambert");
    EXPECT_EQ(red->GetOpacity(), 0.25);
    ASSERT_EQ(f.scene->GetTextureCount(), 1);
    KFbxTexture* wood = f.scene->GetTexture(0);
    EXPECT_STREQ(wood->GetFileName(), "wood.png");
    EXPECT_STREQ(wood->GetRelativeFileName(), "tex/wood.png");
    // Zeroed first so that a getter that writes nothing fails the checks instead of reading
    // garbage.
    double u = 0, v = 0;
    wood->GetUVScaling(u, v);
    EXPECT_EQ(u, 2.0);
    EXPECT_EQ(v, 3.0);
    EXPECT_EQ(wood->GetVideo(), f.manager.FindVideo("Wood"));
    // The test expects alpha source 2 for Texture_Alpha_Source "Black".
    EXPECT_EQ(wood->GetAlphaSource(), 2);
    int left, top, right, bottom;
    wood->GetCropping(left, top, right, bottom);
    // Cropping lists left, top, right, bottom, so bottom takes the fourth value, 4.
    EXPECT_EQ(bottom, 4);
}

// Only Open runs first, yet the take list, descriptions, stop times and current take are already
// known. The ASCII file has no summary, so they come from scanning the Takes section.
TEST(KFbxReaderFbx6, TakesComeFromAScanWithoutASummarySection) {
    Fixture f(
        "Takes:  {\n  Current: \"Walk\"\n"
        "  Take: \"Walk\" {\n    Comments: \"slow\"\n    LocalTime: 0,46186158000\n  }\n"
        "  Take: \"Run\" {\n  }\n}\n");
    ASSERT_TRUE(f.Open());
    ASSERT_EQ(f.options->GetTakeCount(), 2);
    EXPECT_STREQ(f.options->GetTake(0)->mName.Buffer(), "Walk");
    EXPECT_STREQ(f.options->GetTake(0)->mDescription.Buffer(), "slow");
    // LocalTime gives start then stop, so the stop is the second value, 46186158000.
    EXPECT_EQ(f.options->GetTake(0)->mLocalStop.Get(), 46186158000LL);
    EXPECT_STREQ(f.options->GetCurrentTakeName(), "Walk");
    // Read then copies both takes, including the empty Run, into the scene, with Walk as current.
    ASSERT_TRUE(f.reader.Read(*f.scene, f.options));
    EXPECT_EQ(f.scene->GetTakeInfoCount(), 2);
    EXPECT_STREQ(f.scene->GetCurrentTakeName(), "Walk");
}

// Version5 sets ambient light, fog, frame rate and default camera. The second fixture has no such
// section and keeps the defaults that a fresh KFbxGlobalTimeSettings has.
TEST(KFbxReaderFbx6, GlobalSettingsComeFromVersion5OrStayDefault) {
    Fixture with(
        "Version5:  {\n"
        "  AmbientRenderSettings:  {\n    AmbientLightColor: 0.5,0.25,0,1\n  }\n"
        "  FogOptions:  {\n    FlogEnable: 1\n    FogStart: 7\n  }\n"
        "  Settings:  {\n    FrameRate: \"24\"\n  }\n"
        "  RendererSetting:  {\n    DefaultCamera: \"Producer Top\"\n  }\n"
        "}\n");
    ASSERT_TRUE(with.Read());
    KFbxGlobalLightSettings& light = with.scene->GetGlobalLightSettings();
    // First component of AmbientLightColor 0.5,0.25,0,1.
    EXPECT_EQ(light.GetAmbientColor().mData[0], 0.5);
    // The file's field, spelled FlogEnable, with value 1 turns fog on.
    EXPECT_TRUE(light.GetFogEnable());
    EXPECT_EQ(light.GetFogStart(), 7.0);
    // FrameRate "24" becomes time mode eMode24.
    EXPECT_EQ(with.scene->GetGlobalTimeSettings().GetTimeMode(), KTime::eMode24);
    EXPECT_STREQ(with.scene->GetGlobalCameraSettings().GetDefaultCamera(), "Producer Top");

    Fixture without("Objects:  {\n}\n");
    ASSERT_TRUE(without.Read());
    KFbxGlobalTimeSettings defaults;
    // Compared with a default-constructed settings object rather than a fixed mode, so the test
    // follows whatever that default is.
    EXPECT_EQ(without.scene->GetGlobalTimeSettings().GetTimeMode(), defaults.GetTimeMode());
    EXPECT_FALSE(without.scene->GetGlobalLightSettings().GetFogEnable());
}

// The steps run in order on one fixture, and each failure sets the error ID that the next check
// reads: before open, open with null options, then a reopen at an unsupported version.
TEST(KFbxReaderFbx6, FailuresLeaveTheReaderErrorWithADetail) {
    Fixture f(kObjects);
    KStreamOptionsFbx options;
    // With no Open yet, Read fails with eFileNotOpened. Asking for read options then gives null
    // and the same error.
    EXPECT_FALSE(f.reader.Read(*f.scene, &options));
    EXPECT_EQ(f.reader.GetError().GetLastErrorID(), KFbxReader::eFileNotOpened);
    EXPECT_EQ(f.reader.GetReadOptions(false), nullptr);
    EXPECT_EQ(f.reader.GetError().GetLastErrorID(), KFbxReader::eFileNotOpened);

    ASSERT_TRUE(f.Open());
    // Open succeeded, but null options make Read fail with eStreamOptionsNotSet.
    EXPECT_FALSE(f.reader.Read(*f.scene, nullptr));
    EXPECT_EQ(f.reader.GetError().GetLastErrorID(), KFbxReader::eStreamOptionsNotSet);

    const std::string seven = "; FBX 7.1.0 project file\n";
    // A 7.1.0 first line is refused at open with eFileVersionNotSupportedYet, and the detail
    // carries the version text.
    EXPECT_FALSE(f.reader.FileOpenMemory(seven.data(), seven.size()));
    EXPECT_EQ(f.reader.GetError().GetLastErrorID(), KFbxReader::eFileVersionNotSupportedYet);
    EXPECT_NE(std::strstr(f.reader.GetError().GetLastErrorDetail(), "7.1.0"), nullptr);
}

// The Properties60 block and its enclosing blocks never close. The structure error is found at
// open, which reports eFileCorrupted and leaves no file open.
TEST(KFbxReaderFbx6, ATruncatedFileIsCorrupted) {
    Fixture f("Objects:  {\n  Model: \"Model::Broken\", \"Null\" {\n    Properties60: {\n");
    EXPECT_FALSE(f.Open());
    EXPECT_EQ(f.reader.GetError().GetLastErrorID(), KFbxReader::eFileCorrupted);
    EXPECT_FALSE(f.reader.IsFileOpen());
}

}  // namespace

namespace {

// Vertices hold four points plus two stray values, and a negative polygon index closes a polygon.
// Normals are listed per point with one extra value. Layer 0 takes normals, indexed UVs and a
// material. Layer 1 takes a single UV pair and names a color element 5 that the file lacks.
const char* const kMesh =
    "Objects:  {\n"
    "  Model: \"Model::Quad\", \"Mesh\" {\n"
    "    Vertices: 0,0,0, 1,0,0, 1,1,0, 0,1,0, 9,9\n"
    "    PolygonVertexIndex: 0,1,-3, 0,2,3,-1, 2\n"
    "    LayerElementNormal: 0 {\n      MappingInformationType: \"ByVertice\"\n"
    "      ReferenceInformationType: \"Direct\"\n      Normals: 0,0,1, 0,0,1, 0,0,1, 0,0,1, 0\n"
    "    }\n"
    "    LayerElementUV: 0 {\n      MappingInformationType: \"ByPolygonVertex\"\n"
    "      ReferenceInformationType: \"IndexToDirect\"\n      UV: 0,0, 1,0, 1,1\n"
    "      UVIndex: 0,1,2,0,2,1,1\n    }\n"
    "    LayerElementUV: 1 {\n      MappingInformationType: \"AllSame\"\n      UV: 0.5,0.5\n    }\n"
    "    LayerElementMaterial: 0 {\n      MappingInformationType: \"AllSame\"\n"
    "      ReferenceInformationType: \"IndexToDirect\"\n      Materials: 0\n    }\n"
    "    Layer: 0 {\n"
    "      LayerElement:  {\n        Type: \"LayerElementNormal\"\n        TypedIndex: 0\n      }\n"
    "      LayerElement:  {\n        Type: \"LayerElementUV\"\n        TypedIndex: 0\n      }\n"
    "      LayerElement:  {\n        Type: \"LayerElementMaterial\"\n        TypedIndex: 0\n      "
    "}\n"
    "    }\n"
    "    Layer: 1 {\n"
    "      LayerElement:  {\n        Type: \"LayerElementUV\"\n        TypedIndex: 1\n      }\n"
    "      LayerElement:  {\n        Type: \"LayerElementColor\"\n        TypedIndex: 5\n      }\n"
    "    }\n"
    "  }\n"
    "  Material: \"Material::Red\", \"\" {\n  }\n"
    "}\n"
    "Connections:  {\n"
    "  Connect: \"OO\", \"Model::Quad\", \"Model::Scene\"\n"
    "  Connect: \"OO\", \"Material::Red\", \"Model::Quad\"\n"
    "}\n";

TEST(KFbxReaderFbx6, MeshesKeepOnlyTheValuesPresentWithTheirLayers) {
    Fixture f(kMesh);
    ASSERT_TRUE(f.Read()) << f.reader.GetError().GetLastErrorDetail();
    KFbxNode* node = f.manager.FindNode("Quad");
    ASSERT_NE(node, nullptr);
    KFbxMesh* mesh = node->GetMesh();
    ASSERT_NE(mesh, nullptr);
    // The two stray values end no point; the last index opens a polygon that
    // the field ends.
    EXPECT_EQ(mesh->GetControlPointsCount(), 4);
    ASSERT_EQ(mesh->GetPolygonCount(), 3);
    EXPECT_EQ(mesh->GetPolygonSize(0), 3);
    EXPECT_EQ(mesh->GetPolygonSize(1), 4);
    // A closing index -n stands for point n - 1, so the -3 ending polygon 0 is point 2.
    EXPECT_EQ(mesh->GetPolygonVertex(0, 2), 2);
    // Likewise the -1 closing polygon 1 is point 0, which gives sizes 3 and 4.
    EXPECT_EQ(mesh->GetPolygonVertex(1, 3), 0);
    // The trailing 2 alone forms the third polygon, of size 1.
    EXPECT_EQ(mesh->GetPolygonSize(2), 1);

    ASSERT_EQ(mesh->GetLayerCount(), 2);
    KFbxLayer* layer0 = mesh->GetLayer(0);
    ASSERT_NE(layer0->GetNormals(), nullptr);
    // Normals has 13 values: four triples make the count 4, and the last value is dropped.
    EXPECT_EQ(layer0->GetNormals()->GetDirectArray().GetCount(), 4);
    // "ByVertice" in the file maps to eBY_CONTROL_POINT.
    EXPECT_EQ(layer0->GetNormals()->GetMappingMode(), KFbxLayerElement::eBY_CONTROL_POINT);
    ASSERT_NE(layer0->GetUVs(), nullptr);
    EXPECT_EQ(layer0->GetUVs()->GetDirectArray().GetCount(), 3);
    // The direct array holds three UV pairs, and the index array holds all seven UVIndex values.
    EXPECT_EQ(layer0->GetUVs()->GetIndexArray().GetCount(), 7);
    EXPECT_EQ(layer0->GetUVs()->GetReferenceMode(), KFbxLayerElement::eINDEX_TO_DIRECT);
    ASSERT_NE(layer0->GetMaterials(), nullptr);
    EXPECT_EQ(layer0->GetMaterials()->GetMappingMode(), KFbxLayerElement::eALL_SAME);
    KFbxLayer* layer1 = mesh->GetLayer(1);
    ASSERT_NE(layer1->GetUVs(), nullptr);
    // First UV of layer 1, second component: the V of the AllSame pair 0.5,0.5.
    EXPECT_EQ(layer1->GetUVs()->GetDirectArray()[0][1], 0.5);
    // An element the file does not have is left out.
    EXPECT_EQ(layer1->GetVertexColors(), nullptr);

    ASSERT_EQ(mesh->GetMaterialCount(), 1);
    // The material comes from the Material-to-Quad connection and is the same object the manager
    // finds by name.
    EXPECT_EQ(mesh->GetMaterial(0), f.manager.FindMaterial("Red"));
}

}  // namespace

namespace {

// Body is a triangle skinned by Skin Body, whose cluster links to Bone. The cluster has four
// indices but only three weights, and its transform's last row is 5,6,7,1. The bind pose states a
// million nodes but lists one.
const char* const kSkin =
    "Objects:  {\n"
    "  Model: \"Model::Body\", \"Mesh\" {\n    Vertices: 0,0,0, 1,0,0, 1,1,0\n"
    "    PolygonVertexIndex: 0,1,-3\n  }\n"
    "  Model: \"Model::Bone\", \"LimbNode\" {\n  }\n"
    "  Deformer: \"Deformer::Skin Body\", \"Skin\" {\n    Link_DeformAcuracy: 25\n  }\n"
    "  Deformer: \"SubDeformer::Cluster Bone\", \"Cluster\" {\n"
    "    Mode: \"Additive\"\n    UserData: \"id\", \"data\"\n"
    "    Indexes: 0,1,2,7\n    Weights: 1,0.5,0.25\n"
    "    Transform: 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1\n  }\n"
    "  Pose: \"Pose::Bind\", \"BindPose\" {\n    NbPoseNodes: 1000000\n"
    "    PoseNode:  {\n      Node: \"Model::Bone\"\n      Matrix: 1,0,0,0,0,1,0,0,0,0,1,0,2,3,4,1\n"
    "    }\n  }\n"
    "}\n"
    "Connections:  {\n"
    "  Connect: \"OO\", \"Model::Body\", \"Model::Scene\"\n"
    "  Connect: \"OO\", \"Model::Bone\", \"Model::Scene\"\n"
    "  Connect: \"OO\", \"SubDeformer::Cluster Bone\", \"Deformer::Skin Body\"\n"
    "  Connect: \"OO\", \"Deformer::Skin Body\", \"Model::Body\"\n"
    "  Connect: \"OO\", \"Model::Bone\", \"SubDeformer::Cluster Bone\"\n"
    "}\n";

TEST(KFbxReaderFbx6, SkinsListTheirClustersAndPosesTheirNodes) {
    Fixture f(kSkin);
    ASSERT_TRUE(f.Read()) << f.reader.GetError().GetLastErrorDetail();
    KFbxMesh* mesh = f.manager.FindNode("Body")->GetMesh();
    ASSERT_NE(mesh, nullptr);
    // Both the skin and its cluster are listed as deformers of the mesh, skin first.
    ASSERT_EQ(mesh->GetDeformerCount(), 2);
    KFbxDeformer* skin = mesh->GetDeformer(0);
    KFbxDeformer* cluster = mesh->GetDeformer(1);
    EXPECT_EQ(skin->GetKind(), KFbxDeformer::eSKIN);
    EXPECT_EQ(skin->GetSkinningAccuracy(), 25.0);
    ASSERT_EQ(cluster->GetKind(), KFbxDeformer::eCLUSTER);
    // The link is the node connected into the cluster, Bone.
    EXPECT_EQ(cluster->GetLink(), f.manager.FindNode("Bone"));
    EXPECT_EQ(cluster->GetLinkMode(), KFbxLink::GetLinkModeFromWord("Additive"));
    // UserData keeps the second of its two strings.
    EXPECT_STREQ(cluster->GetUserData(), "data");
    // Four indices and three weights: the pairs present, and a mend.
    ASSERT_EQ(cluster->GetControlPointIndicesCount(), 3);
    EXPECT_EQ(cluster->GetControlPointWeights()[2], 0.25);
    EXPECT_EQ(f.reader.GetMendCount(), 1);
    // Row 3, column 1 of the transform: the 6 in its last row 5,6,7,1.
    EXPECT_EQ(cluster->GetMatrix(KFbxDeformer::eTRANSFORM)[3][1], 6.0);

    ASSERT_EQ(f.scene->GetPoseCount(), 1);
    KFbxPose* pose = f.scene->GetPose(0);
    EXPECT_TRUE(pose->IsBindPose());
    // One node despite NbPoseNodes 1000000, since only one PoseNode is present.
    ASSERT_EQ(pose->GetCount(), 1);
    EXPECT_EQ(pose->GetNode(0), f.manager.FindNode("Bone"));
    // Row 3, column 2 of the pose matrix: the 4 in 2,3,4,1.
    EXPECT_EQ(pose->GetMatrix(0)[3][2], 4.0);
}

}  // namespace

namespace {

// Ball's take has a translation Y curve with keys at time 0 and 46186158000. The take also names
// Nobody, which no object matches.
TEST(KFbxReaderFbx6, TakesGiveEachObjectItsCurvesByName) {
    Fixture f(
        "Objects:  {\n  Model: \"Model::Ball\", \"Null\" {\n  }\n}\n"
        "Connections:  {\n  Connect: \"OO\", \"Model::Ball\", \"Model::Scene\"\n}\n"
        "Takes:  {\n  Current: \"Bounce\"\n  Take: \"Bounce\" {\n"
        "    Model: \"Model::Ball\" {\n      Version: 1.1\n"
        "      Channel: \"Transform\" {\n        Channel: \"T\" {\n          Channel: \"Y\" {\n"
        "            Default: 2\n            KeyVer: 4005\n            KeyCount: 2\n"
        "            Key: 0,2,L,46186158000,5,L\n          }\n        }\n      }\n    }\n"
        "    Model: \"Model::Nobody\" {\n      Version: 1.1\n    }\n"
        "  }\n}\n");
    ASSERT_TRUE(f.Read()) << f.reader.GetError().GetLastErrorDetail();
    KFbxNode* ball = f.manager.FindNode("Ball");
    // A negative index means the node has no take of that name.
    const int at = ball->FindTakeNode("Bounce");
    ASSERT_GE(at, 0);
    KTime start, stop;
    ASSERT_TRUE(ball->GetTakeNode(at)->GetAnimationInterval(start, stop));
    // The interval ends at the second key's time, the first value of the group 46186158000,5,L.
    EXPECT_EQ(stop.Get(), 46186158000LL);
    EXPECT_STREQ(f.scene->GetCurrentTakeName(), "Bounce");
    // The object the file does not have is left out with a mend.
    EXPECT_EQ(f.reader.GetMendCount(), 1);
}

// Reading steps the progress once per object and names each take; a cancel
// ends the read with the cancel error instead of a partial scene reported as
// read.
TEST(KFbxReaderFbx6, ProgressStepsPerObjectAndACancelStopsTheRead) {
    // Definitions states three objects, and the Objects section has three: two models and a
    // material. Two takes follow.
    const std::string body =
        "Definitions:  {\n  Count: 3\n}\n"
        "Objects:  {\n  Model: \"Model::A\", \"Null\" {\n  }\n"
        "  Model: \"Model::B\", \"Null\" {\n  }\n  Material: \"Material::M\", \"\" {\n  }\n}\n"
        "Takes:  {\n  Take: \"Walk\" {\n  }\n  Take: \"Run\" {\n  }\n}\n";
    // The display callback is a lambda without captures, so everything it records lives in statics
    // shared by both cases.
    static std::vector<std::string> seen;
    static int steps;
    static const char* cancelAt;
    KProgress& progress = KProgress::Get();
    progress.SetDisplay(
        [](void*, const KProgress::State& st) {
            // Keeps only the latest step count; the final value is the one compared.
            steps = st.mStep;
            const std::string text = st.mText ? st.mText : "";
            // A text is recorded only when it differs from the last one, so repeated updates
            // within a phase show once.
            if (seen.empty() || seen.back() != text) seen.push_back(text);
            // Cancels from inside the callback as soon as the chosen phase text is shown.
            if (cancelAt && text == cancelAt) KProgress::Get().Cancel();
        },
        nullptr);
    struct Case {
        const char* cancelAt;
        bool read;
        int nodes;
    } cases[] = {{nullptr, true, 2}, {"Retrieving take Run", false, 2}};
    for (const Case& c : cases) {
        seen.clear();
        steps = 0;
        cancelAt = c.cancelAt;
        // A fresh fixture per case, so no scene or error carries over.
        Fixture f(body);
        EXPECT_EQ(f.Read(), c.read);
        EXPECT_EQ(f.manager.FindNode("B") != nullptr, c.nodes == 2);
        // Three in both cases: the cancel comes after all three objects have been stepped.
        EXPECT_EQ(steps, 3) << "one step per object";
        std::string all;
        for (const std::string& t : seen) all += t + "|";
        // Phases appear in this order, with takes in file order. The cancel case still shows the
        // Run text, since that text is what triggers the cancel.
        EXPECT_NE(all.find("Retrieving objects|Retrieving take Walk|Retrieving take Run|"),
                  std::string::npos)
            << all;
        if (!c.read) {
            // A cancel reports eUnidentifiedError, with the cancel text in the detail.
            EXPECT_EQ(f.reader.GetError().GetLastErrorID(), KFbxReader::eUnidentifiedError);
            EXPECT_NE(std::strstr(f.reader.GetError().GetLastErrorDetail(), "Operation canceled"),
                      nullptr);
        }
    }
    // The display set on the object KProgress::Get returns would outlive this test, so it is
    // cleared to keep later tests from calling into this lambda.
    progress.SetDisplay(nullptr, nullptr);
}

}  // namespace

namespace {

// A 2 x 2 open NURBS of order 2 with the given fields replaced.
std::string Nurb(const std::string& form, const std::string& points, const std::string& multU,
                 const std::string& knotV, const std::string& dims = "2,2") {
    // Four knots per direction match order 2 with 2 points. Each point takes four values, with the
    // weight last.
    return "Objects:  {\n  Model: \"Model::Sheet\", \"Nurb\" {\n"
           "    NurbOrder: 2,2\n    Dimensions: " +
           dims +
           "\n    Step: 4,5\n"
           "    Form: " +
           form + "\n    Points: " + points +
           "\n"
           "    MultiplicityU: " +
           multU +
           "\n    MultiplicityV: 1,1\n"
           "    KnotVectorU: 0,0,1,1\n    KnotVectorV: " +
           knotV + "\n  }\n}\n";
}

// Four points of x, y, z and weight; the last weight is 2.
const char* const kPoints = "0,0,0,1, 1,0,0,1, 0,1,0,1, 1,1,0,2";

TEST(KFbxReaderFbx6, NurbsAreCheckedAgainstTheirDimensions) {
    struct Case {
        std::string body;
        const char* message;  // null: reads
    };
    // Each failing row breaks one field of the valid first row: an unknown form word, 8 values for
    // 4 points, a zero weight, one U multiplicity for 2 points, 2 V knots where 4 are needed, and
    // dimensions 100000 by 100000 over the same 16 values.
    const Case cases[] = {
        {Nurb("\"Open\", \"Open\"", kPoints, "1,1", "0,0,1,1"), nullptr},
        {Nurb("\"Open\", \"Bent\"", kPoints, "1,1", "0,0,1,1"),
         "Type of nurb unknown (invalid data)."},
        {Nurb("\"Open\", \"Open\"", "0,0,0,1, 1,0,0,1", "1,1", "0,0,1,1"),
         "Control point definition error (wrong number of data)."},
        {Nurb("\"Open\", \"Open\"", "0,0,0,1, 1,0,0,0, 0,1,0,1, 1,1,0,1", "1,1", "0,0,1,1"),
         "Weight of control point must be greater than 0 (invalid data)."},
        {Nurb("\"Open\", \"Open\"", kPoints, "1", "0,0,1,1"),
         "Multiplicity U definition error (wrong number of data)."},
        {Nurb("\"Open\", \"Open\"", kPoints, "1,1", "0,1"),
         "V knot vector definition error (wrong number of data)."},
        // Huge dimensions without the values to match make no allocation.
        {Nurb("\"Open\", \"Open\"", kPoints, "1,1", "0,0,1,1", "100000,100000"),
         "Control point definition error (wrong number of data)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message ? c.message : "valid");
        Fixture f(c.body);
        ASSERT_TRUE(f.Open());
        // Read is called directly so the open can be asserted apart from the read.
        const bool read = f.reader.Read(*f.scene, f.options);
        if (!c.message) {
            ASSERT_TRUE(read) << f.reader.GetError().GetLastErrorDetail();
            KFbxNurb* nurb = f.manager.FindNode("Sheet")->GetNurb();
            ASSERT_NE(nurb, nullptr);
            EXPECT_EQ(nurb->GetControlPointsCount(), 4);
            // The weight of the fourth point, the 2 from kPoints.
            EXPECT_EQ(nurb->GetControlPoints()[3].mData[3], 2.0);
            // KnotVectorU 0,0,1,1 gives four knots, and the V step is the second value of Step
            // 4,5.
            EXPECT_EQ(nurb->GetUKnotCount(), 4);
            EXPECT_EQ(nurb->GetVStep(), 5);
            continue;
        }
        EXPECT_FALSE(read);
        // Every malformed NURBS reports eFileCorrupted, and the detail names both the fault and
        // the object.
        EXPECT_EQ(f.reader.GetError().GetLastErrorID(), KFbxReader::eFileCorrupted);
        const std::string detail = f.reader.GetError().GetLastErrorDetail();
        EXPECT_NE(detail.find(c.message), std::string::npos) << detail;
        EXPECT_NE(detail.find("Model::Sheet"), std::string::npos) << detail;
    }
}

// Points are triples here, four of them for 2 by 2. Closed 1,0 closes U, and the second value of
// UCapped sets the top cap, as the checks expect.
TEST(KFbxReaderFbx6, PatchesTakeTheirTypesPointsAndFlags) {
    Fixture f(
        "Objects:  {\n  Model: \"Model::Lid\", \"Patch\" {\n"
        "    PatchType: \"Bezier\", \"Linear\"\n    Dimensions: 2,2\n    Step: 3,3\n"
        "    Closed: 1,0\n    UCapped: 0,1\n    VCapped: 0,0\n"
        "    Points: 0,0,0, 1,0,0, 0,1,0, 1,1,7\n  }\n}\n");
    ASSERT_TRUE(f.Read()) << f.reader.GetError().GetLastErrorDetail();
    KFbxPatch* patch = f.manager.FindNode("Lid")->GetPatch();
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->GetPatchUType(), KFbxPatch::eBEZIER);
    // z of the fourth point, the 7 in 1,1,7.
    EXPECT_EQ(patch->GetControlPoints()[3].mData[2], 7.0);
    EXPECT_TRUE(patch->GetUClosed());
    EXPECT_TRUE(patch->GetUCappedTop());
}

}  // namespace

namespace {

// The shape lists offsets for points 1 and 2, plus an index 99 beyond the three points, and has an
// empty Normals field.
TEST(KFbxReaderFbx6, ShapesMoveTheListedPointsOfTheirGeometry) {
    Fixture f(
        "Objects:  {\n  Model: \"Model::Face\", \"Mesh\" {\n"
        "    Vertices: 0,0,0, 1,0,0, 1,1,0\n    PolygonVertexIndex: 0,1,-3\n"
        "    Shape: \"Smile\" {\n      Indexes: 1,2,99\n      Vertices: 0,0,1, 0,0,2, 5,5,5\n"
        "      Normals: \n    }\n  }\n}\n");
    ASSERT_TRUE(f.Read()) << f.reader.GetError().GetLastErrorDetail();
    KFbxMesh* mesh = f.manager.FindNode("Face")->GetMesh();
    ASSERT_EQ(mesh->GetShapeCount(), 1);
    EXPECT_STREQ(mesh->GetShapeName(0), "Smile");
    const KgeTVector* points = mesh->GetShape(0)->GetControlPoints();
    // The shape holds all three points of the geometry, not only the listed ones; index 99 adds
    // none.
    ASSERT_EQ(mesh->GetShape(0)->GetControlPointsCount(), 3);
    // Point 0 is not listed and keeps z 0. Points 1 and 2 get their offsets 1 and 2 added to z 0.
    EXPECT_EQ(points[0].mData[2], 0.0);
    EXPECT_EQ(points[1].mData[2], 1.0);
    EXPECT_EQ(points[2].mData[2], 2.0);
}

}  // namespace

namespace {

// Producer Top becomes the scene's top producer camera, and Camera Switcher becomes the scene's
// switcher. Only Shot is an ordinary camera node.
TEST(KFbxReaderFbx6, ProducerCamerasAndTheSwitcherAreTheScenesOwn) {
    Fixture f(
        "Objects:  {\n"
        "  Model: \"Model::Producer Top\", \"Camera\" {\n    Position: 0,4000,0\n  }\n"
        "  Model: \"Model::Camera Switcher\", \"CameraSwitcher\" {\n    CameraId: 2\n  }\n"
        "  Model: \"Model::Shot\", \"Camera\" {\n  }\n"
        "}\n"
        "Connections:  {\n"
        "  Connect: \"OO\", \"Model::Producer Top\", \"Model::Scene\"\n"
        "  Connect: \"OO\", \"Model::Camera Switcher\", \"Model::Scene\"\n"
        "  Connect: \"OO\", \"Model::Shot\", \"Model::Scene\"\n"
        "}\n");
    ASSERT_TRUE(f.Read()) << f.reader.GetError().GetLastErrorDetail();
    KFbxCamera* top =
        f.scene->GetGlobalCameraSettings().GetProducerCamera(KFbxGlobalCameraSettings::eTOP);
    ASSERT_NE(top, nullptr);
    // y of Position 0,4000,0.
    EXPECT_EQ(top->GetPosition().mData[1], 4000.0);
    auto* switcher =
        static_cast<KFbxCameraSwitcher*>(f.scene->GetCameraSwitcher()->GetNodeAttribute());
    ASSERT_NE(switcher, nullptr);
    // CameraId 2 becomes the switcher's default camera index.
    EXPECT_EQ(switcher->GetDefaultCameraIndex(), 2);
    // Only the shot camera joins the tree.
    ASSERT_EQ(f.scene->GetRootNode()->GetChildCount(), 1);
    EXPECT_NE(f.scene->GetRootNode()->GetChild(0)->GetCamera(), nullptr);
    // The connections of the scene's own cameras to the root are taken without a mend.
    EXPECT_EQ(f.reader.GetMendCount(), 0);
}

}  // namespace

namespace {

// The key count of the take's translation Y curve of node Ball.
int BallKeys(bool reduce) {
    // Three keys, all of value 2, at 0, 46186158000 and 92372316000, so the curve is constant.
    // Returns -1 when the open or read fails.
    Fixture f(
        "Objects:  {\n  Model: \"Model::Ball\", \"Null\" {\n  }\n}\n"
        "Takes:  {\n  Take: \"Still\" {\n    Model: \"Model::Ball\" {\n"
        "      Channel: \"Transform\" {\n        Channel: \"T\" {\n          Channel: \"Y\" {\n"
        "            Default: 2\n            KeyVer: 4005\n            KeyCount: 3\n"
        "            Key: 0,2,L,46186158000,2,L,92372316000,2,L\n"
        "          }\n        }\n      }\n    }\n  }\n}\n");
    if (!f.Open()) return -1;
    // Set between Open and Read, so that the read sees it.
    f.options->SetOption(KStreamOptionsFbx::eReduceConstantKeys, reduce);
    if (!f.reader.Read(*f.scene, f.options)) return -1;
    KFbxNode* ball = f.manager.FindNode("Ball");
    KFbxTakeNode* take = ball->GetTakeNode(ball->FindTakeNode("Still"));
    KFCurveNode* y = take->GetKFCurveNode()->FindChild("Transform")->FindChild("T")->FindChild("Y");
    // -1 also when the Y node or its curve is missing.
    return y && y->GetCurve() ? y->GetCurve()->KeyGetCount() : -1;
}

TEST(KFbxReaderFbx6, ConstantTransformKeysAreReducedOnlyWhenAsked) {
    EXPECT_EQ(BallKeys(false), 3);
    // Only fewer than three keys is required; the exact count after reduction is not pinned.
    const int reduced = BallKeys(true);
    EXPECT_GE(reduced, 0);
    EXPECT_LT(reduced, 3);
}

}  // namespace

namespace {

// An OP record connects an object to a named property of another, and PP connects a property to a
// property. XX is not a record type the reader knows.
TEST(KFbxReaderFbx6, PropertyConnectionsFindThePropertyByName) {
    Fixture f(
        "Objects:  {\n  Model: \"Model::Eye\", \"Null\" {\n  }\n"
        "  Model: \"Model::Target\", \"Null\" {\n  }\n}\n"
        "Connections:  {\n"
        "  Connect: \"OP\", \"Model::Target\", \"Model::Eye\", \"LookAtProperty\"\n"
        "  Connect: \"OP\", \"Model::Target\", \"Model::Eye\", \"NoSuchProperty\"\n"
        "  Connect: \"PP\", \"Model::Target\", \"Visibility\", \"Model::Nobody\", \"Visibility\"\n"
        "  Connect: \"XX\", \"Model::Target\", \"Model::Eye\"\n"
        "}\n");
    ASSERT_TRUE(f.Read()) << f.reader.GetError().GetLastErrorDetail();
    // The LookAtProperty connection makes Target the Eye's target.
    EXPECT_EQ(f.manager.FindNode("Eye")->GetTarget(), f.manager.FindNode("Target"));
    // A missing property, a missing object and an unknown record type.
    EXPECT_EQ(f.reader.GetMendCount(), 3);
}

}  // namespace

namespace {

// Stated counts far beyond the values present are never trusted: reading
// such a file allocates only for the values there and finishes quickly.
TEST(KFbxReaderFbx6, HugeStatedCountsAreNotTrusted) {
    // Every stated count is 2000000000, while the file holds one vertex, no pose node, no shadow
    // plane and one key.
    Fixture f(
        "Definitions:  {\n  Count: 2000000000\n"
        "  ObjectType: \"Model\" {\n    Count: 2000000000\n  }\n}\n"
        "Objects:  {\n  Model: \"Model::Ball\", \"Mesh\" {\n    Vertices: 0,0,0\n"
        "    PolygonVertexIndex: 0,0,-1\n  }\n"
        "  Pose: \"Pose::P\", \"BindPose\" {\n    NbPoseNodes: 2000000000\n  }\n}\n"
        "Version5:  {\n  ShadowPlanes:  {\n    Count: 2000000000\n  }\n}\n"
        "Takes:  {\n  Take: \"T\" {\n    Model: \"Model::Ball\" {\n"
        "      Channel: \"Transform\" {\n        Channel: \"T\" {\n          Channel: \"X\" {\n"
        "            Default: 0\n            KeyVer: 4005\n            KeyCount: 2000000000\n"
        "            Key: 0,1,L\n          }\n        }\n      }\n    }\n  }\n}\n");
    ASSERT_TRUE(f.Open());
    // The result is not checked, only that the data present loads and that the stated counts did
    // not shape it.
    f.reader.Read(*f.scene, f.options);
    KFbxNode* ball = f.manager.FindNode("Ball");
    ASSERT_NE(ball, nullptr);
    // One point, from the three values of Vertices.
    EXPECT_EQ(ball->GetMesh()->GetControlPointsCount(), 1);
    EXPECT_EQ(f.scene->GetPose(0)->GetCount(), 0);
    EXPECT_EQ(f.scene->GetGlobalLightSettings().GetShadowPlaneCount(), 0);
}

}  // namespace

namespace {

TEST(KFbxReaderFbx6, AProtectedFileNeedsItsPassword) {
    // Builds a password-protected file in memory that holds only an empty Objects section.
    KFbx writer;
    writer.SetPassword("secret");
    ASSERT_TRUE(writer.ProjectCreateMemory(true, true));
    writer.FieldWriteBegin("Objects");
    writer.FieldWriteBlockBegin();
    writer.FieldWriteBlockEnd();
    writer.FieldWriteEnd();
    ASSERT_TRUE(writer.ProjectClose());
    size_t size = 0;
    const uint8_t* bytes = writer.GetMemoryResult(&size);
    // Copied into a string owned by the test.
    const std::string file(reinterpret_cast<const char*>(bytes), size);

    // Opened with a wrong password the file stays locked: it answers its
    // version, and reading needs the password of the options.
    KFbxSdkManager manager;
    KFbxReaderFbx6 reader(manager);
    reader.SetPassword("guess");
    ASSERT_TRUE(reader.FileOpenMemory(file.data(), file.size()));
    int major = 0, minor = 0, revision = 0;
    // The version is readable without the right password.
    EXPECT_TRUE(reader.GetFileVersion(major, minor, revision));
    EXPECT_EQ(major, 6);
    KStreamOptionsFbx* options = reader.GetReadOptions(false);
    ASSERT_NE(options, nullptr);
    // A locked file lists no takes.
    EXPECT_EQ(options->GetTakeCount(), 0);
    KFbxScene* scene = manager.CreateKFbxScene();
    EXPECT_FALSE(reader.Read(*scene, options));
    EXPECT_EQ(reader.GetError().GetLastErrorID(), KFbxReader::eWrongPassword);
    // Setting the right password in the options unlocks the same open file for Read.
    options->SetPassword("secret");
    EXPECT_TRUE(reader.Read(*scene, options)) << reader.GetError().GetLastErrorDetail();

    // With the right password on the reader before a reopen, the options it returns need nothing
    // more.
    reader.SetPassword("secret");
    ASSERT_TRUE(reader.FileOpenMemory(file.data(), file.size()));
    EXPECT_TRUE(reader.Read(*scene, reader.GetReadOptions(false)));
}

}  // namespace

namespace {

// Each Model sub-type word makes a matching attribute. The four marker words share eMARKER and the
// three skeleton words share eSKELETON, but each keeps its own type name. An unknown word leaves
// the node without an attribute.
TEST(KFbxReaderFbx6, EachModelSubTypeMakesItsAttribute) {
    struct Case {
        const char* subType;
        KFbxNodeAttribute::EAttributeType type;
        const char* typeName;  // the attribute's own name for it
    };
    const Case cases[] = {
        {"Null", KFbxNodeAttribute::eNULL, "Null"},
        {"Marker", KFbxNodeAttribute::eMARKER, "Marker"},
        {"OpticalMarker", KFbxNodeAttribute::eMARKER, "OpticalMarker"},
        {"IKEffector", KFbxNodeAttribute::eMARKER, "IKEffector"},
        {"FKEffector", KFbxNodeAttribute::eMARKER, "FKEffector"},
        {"Root", KFbxNodeAttribute::eSKELETON, "Root"},
        {"Limb", KFbxNodeAttribute::eSKELETON, "Limb"},
        {"LimbNode", KFbxNodeAttribute::eSKELETON, "LimbNode"},
        {"Mesh", KFbxNodeAttribute::eMESH, "Mesh"},
        {"Light", KFbxNodeAttribute::eLIGHT, "Light"},
        {"Camera", KFbxNodeAttribute::eCAMERA, "Camera"},
        {"Optical", KFbxNodeAttribute::eOPTICAL_REFERENCE, "Optical"},
        {"SomethingNew", KFbxNodeAttribute::eUNIDENTIFIED, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subType);
        Fixture f(std::string("Objects:  {\n  Model: \"Model::It\", \"") + c.subType +
                  "\" {\n    Properties60:  {\n"
                  "      Property: \"Size\", \"double\", \"\",42\n    }\n  }\n}\n");
        ASSERT_TRUE(f.Read()) << f.reader.GetError().GetLastErrorDetail();
        KFbxNodeAttribute* a = f.manager.FindNode("It")->GetNodeAttribute();
        if (!c.typeName) {
            EXPECT_EQ(a, nullptr);
            continue;
        }
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetAttributeType(), c.type);
        EXPECT_STREQ(a->GetTypeName(), c.typeName);
        // A property of the attribute is read into the attribute, not the node.
        if (a->GetProperties() && a->GetProperties()->FindProperty("Size")) {
            EXPECT_EQ(a->GetProperties()->FindProperty("Size")->GetValueAsDouble(), 42.0);
            EXPECT_EQ(f.NodeProperty("It", "Size"), nullptr);
        }
    }
}

}  // namespace

namespace {

// A binary file has a summary section: the take list and the counts come
// from it.
TEST(KFbxReaderFbx6, BinaryFilesAnswerFromTheirSummarySection) {
    // Written under the directory that NVX_BINARY_DIR names, and removed at the end.
    const std::string path = std::string(NVX_BINARY_DIR) + "/reader_summary.fbx";
    {
        KFbxSdkManager manager;
        KFbxScene* scene = manager.CreateKFbxScene();
        KFbxNode* node = manager.CreateKFbxNode("One");
        scene->GetRootNode()->AddChild(node);
        KFbxTakeInfo walk;
        walk.mName = "Walk";
        walk.mDescription = "slow";
        ASSERT_TRUE(scene->SetTakeInfo(walk));
        KFbxWriterFbx6 writer(manager, 1);
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        KStreamOptions* options = writer.GetWriteOptions();
        const bool written = writer.Write(*scene, options);
        // The options are freed before the check, so an assertion failure does not skip the
        // release.
        KDelete(options);
        ASSERT_TRUE(written);
        ASSERT_TRUE(writer.FileClose());
    }
    KFbxSdkManager manager;
    KFbxReaderFbx6 reader(manager);
    ASSERT_TRUE(reader.FileOpen(path.c_str())) << reader.GetError().GetLastErrorDetail();
    KStreamOptionsFbx* options = reader.GetReadOptions(false);
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(options->GetTakeCount(), 1);
    EXPECT_STREQ(options->GetTake(0)->mName.Buffer(), "Walk");
    EXPECT_STREQ(options->GetTake(0)->mDescription.Buffer(), "slow");
    // The model count is the writer's (it counts the scene's own cameras too).
    EXPECT_GE(options->GetCount(KStreamOptionsFbx::eModelCount), 1);
    // The scene still reads from section 0 after the summary was read.
    KFbxScene* scene = manager.CreateKFbxScene();
    ASSERT_TRUE(reader.Read(*scene, options)) << reader.GetError().GetLastErrorDetail();
    // One node, the One that was written.
    EXPECT_EQ(scene->GetNodeCount(), 1);
    reader.FileClose();
    // The reader is closed before the file is removed.
    std::remove(path.c_str());
}

}  // namespace
