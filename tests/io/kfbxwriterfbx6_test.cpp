/*
 * Exercises the FBX 6 writer by building a small scene, writing it in ASCII, binary or encrypted
 * form, and checking the result. The checks either read the file back as a field tree with the
 * low-level KFbx reader or load it into a new scene through the FBX 6 reader. `Write` wraps the
 * create, write and close sequence and records the last error. `Dump`, `TopLevel`, `InOrder`,
 * `Has` and `Block` turn a written file into text and search it. The error cases also check that a
 * failed, refused or cancelled write leaves no new file and keeps an existing one unchanged.
 */
#include "io/kfbxwriterfbx6.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "animation/kfcurve.h"
#include "base/kprogress.h"
#include "io/kfbxformats.h"
#include "io/kfbxreader.h"
#include "io/kstreamoptionsfbx.h"
#include "model/kdatatype.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxlink.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnull.h"
#include "scene/kfbxnurb.h"
#include "scene/kfbxpatch.h"
#include "scene/kfbxpose.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxshape.h"
#include "scene/kfbxskeleton.h"
#include "scene/kfbxtexture.h"
#include "scene/kfbxvideo.h"
#include "tests/io/fbxfile/fbxtest_util.h"

namespace {

using E = KFbxLayerElement;
using O = KStreamOptionsFbx;

// The process id keeps runs that share a temp dir apart; for example, pid 1234 and name "ascii"
// give TempDir() + "kfbxwriterfbx6_1234_ascii".
std::string TempPath(const char* name) {
    return testing::TempDir() + "kfbxwriterfbx6_" + std::to_string(getpid()) + "_" + name;
}

bool Exists(const std::string& path) {
    // A file counts as present when it can be opened for reading. The handle is closed at once,
    // and only whether it was null is returned.
    FILE* f = fopen(path.c_str(), "rb");
    if (f) fclose(f);
    return f != nullptr;
}

// A small scene with one object of most kinds: a two-layer mesh with a
// material and a textured video, a skeleton under it, a camera, a light, a
// hidden null, a user property and two takes with keys.
struct SceneFixture {
    KFbxSdkManager manager;
    // `manager` is declared before `scene`, so it is built first and can create the scene in this
    // initializer. Reordering the two fields would call into an unbuilt manager.
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxNode* body = nullptr;
    // Set in the constructor's initializer list, so it is already valid when the constructor body
    // calls AddSkinShapeAndPose.
    bool mWithShape;

    // Shapes can be left out for what does not read them back.
    explicit SceneFixture(bool withShape = true) : mWithShape(withShape) {
        // `body` must exist before AddSkinShapeAndPose, AddUserProperties and AddTake run, because
        // each of them works on the Body node. "Run" is made current only after both takes exist.
        body = AddNode("Body", MakeMesh());
        KFbxNode* bone = manager.CreateKFbxNode("Bone");
        bone->SetNodeAttribute(manager.CreateKFbxSkeleton());
        body->AddChild(bone);
        AddSkinShapeAndPose(bone);
        AddNode("Cam", manager.CreateKFbxCamera());
        AddNode("Lamp", manager.CreateKFbxLight());
        // The hidden null is checked later as `Hidden: "True"` in the dump and as false visibility
        // after a read-back.
        AddNode("Ghost", manager.CreateKFbxNull())->SetVisibility(false);
        AddUserProperties();
        AddTake("Walk cycle 1", 0.0f);
        AddTake("Run", 5.0f);
        scene->SetCurrentTake("Run");
    }

    KFbxNode* AddNode(const char* name, KFbxNodeAttribute* attribute) {
        KFbxNode* node = manager.CreateKFbxNode(name);
        node->SetNodeAttribute(attribute);
        // Every node added here hangs directly under the root, so it is written as connected to
        // "Model::Scene".
        scene->GetRootNode()->AddChild(node);
        return node;
    }

    KFbxMesh* MakeMesh() {
        KFbxMesh* mesh = manager.CreateKFbxMesh();
        // Four control points form a unit square in the z = 0 plane, written as "Vertices: 0, 0,
        // 0, 1, 0, 0, 1, 1, 0, 0, 1, 0".
        mesh->InitControlPoints(4);
        const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) mesh->SetControlPointAt(KgeTVector(xy[i][0], xy[i][1], 0), i);
        // Two triangles share corner 0. For p = 0 the corners are {0, 1, 2}, and for p = 1 they
        // are {0, 2, 3}. Written with each last corner complemented (~2 = -3, ~3 = -4), they give
        // "0, 1, -3, 0, 2, -4".
        for (int p = 0; p < 2; ++p) {
            mesh->BeginPolygon();
            for (int k : {0, 1 + p, 2 + p}) mesh->AddPolygon(k);
            mesh->EndPolygon();
        }
        AddLayers(*mesh);
        return mesh;
    }

    void AddLayers(KFbxMesh& mesh) {
        // Layer 0 holds normals, materials and UVs, while layer 1 holds only vertex colours. The
        // dump expects both layers, each naming its elements.
        mesh.CreateLayer();
        mesh.CreateLayer();
        KFbxLayerElementNormal* normals = mesh.GetLayer(0)->CreateNormals();
        normals->SetMappingMode(E::eBY_CONTROL_POINT);
        // By-control-point mapping needs one normal per control point, so four copies of (0, 0, 1)
        // are added.
        for (int i = 0; i < 4; ++i) normals->GetDirectArray().Add(KgeTVector(0, 0, 1));
        KFbxMaterial* red = manager.CreateKFbxMaterial("Red");
        scene->AddMaterial(red);
        mesh.AddMaterial(red);
        KFbxLayerElementMaterial* materials = mesh.GetLayer(0)->CreateMaterials();
        // All-same mapping with index-to-direct references means a single index, 0, points at Red
        // for the whole mesh. The file shows this as "Materials: 0".
        materials->SetMappingMode(E::eALL_SAME);
        materials->SetReferenceMode(E::eINDEX_TO_DIRECT);
        materials->GetDirectArray().Add(red);
        materials->GetIndexArray().Add(0);
        KFbxTexture* skin = manager.CreateKFbxTexture("Skin");
        KFbxVideo* clip = manager.CreateKFbxVideo("SkinClip");
        // The same name is set on the clip and on the texture. The dump expects it as the Video's
        // `Filename` and as the Texture's `FileName`, and the read-back checks the texture's name.
        clip->SetFileName("skin.png");
        skin->SetVideo(clip);
        skin->SetFileName("skin.png");
        scene->AddTexture(skin);
        mesh.AddTexture(skin);
        KFbxLayerElementUV* uvs = mesh.GetLayer(0)->CreateUVs();
        uvs->SetMappingMode(E::eBY_POLYGON_VERTEX);
        uvs->SetReferenceMode(E::eINDEX_TO_DIRECT);
        uvs->GetDirectArray().Add(KFbxVector2(0, 0));
        uvs->GetDirectArray().Add(KFbxVector2(1, 1));
        // By-polygon-vertex mapping needs one index per corner, and two triangles have six
        // corners. `i % 2` alternates between the two UVs and gives "UVIndex: 0, 1, 0, 1, 0, 1".
        for (int i = 0; i < 6; ++i) uvs->GetIndexArray().Add(i % 2);
        KFbxLayerElementVertexColor* colors = mesh.GetLayer(1)->CreateVertexColors();
        colors->SetMappingMode(E::eALL_SAME);
        colors->GetDirectArray().Add(KgeRGBAVector(1, 0, 0, 1));
    }

    void AddSkinShapeAndPose(KFbxNode* bone) {
        // Body's attribute is the mesh from MakeMesh, because the constructor calls this only
        // after AddNode("Body", MakeMesh()).
        auto* mesh = static_cast<KFbxMesh*>(body->GetNodeAttribute());
        KFbxLink* link = manager.CreateKFbxLink();
        link->SetLink(bone);
        // The cluster binds point 2 with weight 0.5 and point 3 with weight 1.0. This appears as
        // "Indexes: 2, 3" and "Weights: 0.5, 1".
        link->AddControlPointIndex(2, 0.5);
        link->AddControlPointIndex(3, 1.0);
        mesh->AddLink(link);
        KFbxShape* smile = manager.CreateKFbxShape();
        smile->InitControlPoints(4);
        // The shape starts as a copy of the mesh points, and then only point 2 moves, from (1, 1,
        // 0) to (1, 1, 2). The file lists just that index with its offset: "Indexes: 2" and
        // "Vertices: 0, 0, 2".
        for (int i = 0; i < 4; ++i) smile->SetControlPointAt(mesh->GetControlPoints()[i], i);
        smile->SetControlPointAt(KgeTVector(1, 1, 2), 2);
        // The shape is built either way, but it is attached only when shapes are wanted.
        if (mWithShape) mesh->AddShape(smile, "Smile");
        KFbxPose* pose = manager.CreateKFbxPose("Bind", true);
        KgeMatrix44 m;
        // The expected Matrix line shows the default matrix as identity, with 4 placed at row 3,
        // column 0: "1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 0, 0, 1".
        m[3][0] = 4;
        pose->Add(bone, m, true);
        scene->AddPose(pose);
    }

    void AddUserProperties() {
        // The user int property is written with its value and then its limits: `"Score", "int",
        // "U", 7, -1, 10`.
        KFbxPropertyRef* score = body->CreateProperty("Score", nullptr, eKindInt, false, true);
        score->GetProperty()->SetValueFromInt(7);
        score->GetProperty()->SetLimits(-1, 10);
        KFbxPropertyRef* scratch = body->CreateProperty("Scratch", nullptr, eKindInt, false, true);
        // The transient flag keeps Scratch out of the file. Tests expect no "Scratch" text and no
        // such property after reading back.
        scratch->GetProperty()->SetFlag(ePropertyStateTransient, true);
    }

    void AddTake(const char* name, float value) {
        KFbxTakeInfo info;
        info.mName = name;
        // Only the take with a positive key value gets a description. This makes "Run" the take
        // with `Comments: "fast"`, and "Walk cycle 1" gets an empty one.
        info.mDescription = value > 0 ? "fast" : "";
        scene->SetTakeInfo(info);
        // An ASSERT in this void helper returns only from AddTake, not from the test. The
        // constructor then goes on to build the rest of the scene.
        ASSERT_NE(body->CreateTakeNode(name), nullptr);
        ASSERT_TRUE(body->SetCurrentTakeNode(name));
        KFCurve* x = body->GetTransformCurve(KFbxNode::eTranslation, 0, true);
        ASSERT_NE(x, nullptr);
        // Each take gets two X translation keys, at 0 and at one second. "Walk cycle 1" gets 0
        // then 1, and "Run" gets 5 then 6, so each take writes "KeyCount: 2".
        x->KeySet(0, KTime(0), value);
        x->KeySet(1, KTIME_ONE_SECOND, value + 1);
    }
};

struct Written {
    bool ok = false;
    // Stays -1 only if no error id was read; Write always overwrites it from the writer.
    int errorId = -1;
    std::string path;
};

Written Write(SceneFixture& s, int mode, const char* name, void (*tune)(O&) = nullptr) {
    Written w;
    w.path = TempPath(name);
    KFbxWriterFbx6 writer(s.manager, mode);
    KStreamOptions* options = writer.GetWriteOptions();
    // The FBX 6 writer's options are taken to be the FBX stream options, so the tune callback can
    // set FBX-specific switches.
    auto* fbx = static_cast<O*>(options);
    if (tune) tune(*fbx);
    // Write runs only if FileCreate succeeded.
    w.ok = writer.FileCreate(w.path.c_str()) && writer.Write(*s.scene, options);
    // FileClose is placed first in the && so it runs even after a failed create or write. A close
    // failure also turns `ok` false.
    w.ok = writer.FileClose() && w.ok;
    // Read after the close, so a failure while closing is the one reported.
    w.errorId = writer.GetError().GetLastErrorID();
    // The options come from the writer but are freed here by the caller.
    KDelete(options);
    return w;
}

// The field tree of one section as text.
std::string Dump(const std::string& path, int section = 0) {
    KFbx f;
    // Failures return marker text instead of a tree, so the InOrder or Has checks that follow fail
    // and show why.
    if (!f.ProjectOpen(path.c_str())) return "<open failed>";
    // Section 0 is the file's main section. A larger number opens that extra section, such as the
    // binary summary at 1.
    if (section > 0 && !f.ProjectOpenSection(section)) return "<no section>";
    std::string text = DumpText(f);
    // Every record's value count agrees with its values.
    EXPECT_EQ(f.GetWarningCount(), 0) << f.GetLastWarning();
    return text;
}

std::vector<std::string> TopLevel(const std::string& path, int* sections = nullptr) {
    KFbx f;
    std::vector<std::string> names;
    if (!f.ProjectOpen(path.c_str())) return names;
    // The section count is reported only when asked for; the names are always those of the main
    // section's top-level fields.
    if (sections) *sections = f.ProjectGetSectionCount();
    for (int i = 0; i < f.FieldGetCount(); ++i) names.push_back(f.FieldGetName(i));
    return names;
}

// Whether `needles` occur in `text` in this order.
bool InOrder(const std::string& text, const std::vector<std::string>& needles) {
    // Each search starts just past the previous match. Repeated needles such as "Version: 100"
    // therefore match successive occurrences, and a needle found only earlier fails.
    size_t at = 0;
    for (const std::string& n : needles) {
        at = text.find(n, at);
        if (at == std::string::npos) {
            // Setting the SHOW environment variable appends the whole searched text to the failure
            // message.
            ADD_FAILURE() << "missing or out of order: " << n << (getenv("SHOW") ? text : "");
            return false;
        }
        at += n.size();
    }
    return true;
}

bool Has(const std::string& text, const std::string& needle) {
    return text.find(needle) != std::string::npos;
}

struct ModeCase {
    const char* name;
    int mode;
    int sections;
};
// An ASCII file has one section, and a binary file has two, the second holding the summary.
const ModeCase kModes[] = {{"ascii", KFbxWriter::eASCII, 1}, {"binary", KFbxWriter::eBINARY, 2}};

TEST(KFbxWriterFbx6, SectionsComeInOrderAndOnlyBinaryFilesHaveASummary) {
    SceneFixture s;
    for (const ModeCase& m : kModes) {
        SCOPED_TRACE(m.name);
        Written w = Write(s, m.mode, m.name);
        ASSERT_TRUE(w.ok) << w.errorId;
        int sections = 0;
        std::vector<std::string> top = TopLevel(w.path, &sections);
        EXPECT_EQ(sections, m.sections);
        // Takes the last six top-level names, whatever comes before them.
        std::vector<std::string> tail(top.end() - 6, top.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"Definitions", "Objects", "Relations",
                                                  "Connections", "Takes", "Version5"}));
        if (m.sections == 2) {
            // Section 1 exists only in the binary file. It lists content counts and, per take, a
            // thumbnail and comments; the current take comes before the take list.
            EXPECT_TRUE(
                InOrder(Dump(w.path, 1),
                        {"Summary:", "Version: 101", "ContentCount:", "Model: 13", "Media: 1",
                         "Takes:", "Current: \"Run\"", "Take: \"Walk cycle 1\"",
                         "Thumbnail:", "ImageData", "Take: \"Run\"", "Comments: \"fast\""}));
        }
        remove(w.path.c_str());
    }
}

TEST(KFbxWriterFbx6, AsciiFileCarriesTheSectionBanners) {
    SceneFixture s;
    Written w = Write(s, KFbxWriter::eASCII, "banners.fbx");
    ASSERT_TRUE(w.ok);
    FILE* f = fopen(w.path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buf[4096];
    // Reads the whole file in 4 KiB chunks until fread returns 0.
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    fclose(f);
    // The banners are matched byte for byte, including their dash rules of 66 and 52 characters
    // and the newlines around them.
    EXPECT_TRUE(InOrder(
        text, {"\n; Object definitions\n;" + std::string(66, '-') + "\n\n", "Definitions:  {",
               "; Object properties\n", "Objects:  {", "; Object relations\n",
               "; Object connections\n", "\n;Takes and animation section\n;" + std::string(52, '-'),
               "Takes:  {", ";Version 5 settings\n", "Version5:  {"}));
    remove(w.path.c_str());
}

TEST(KFbxWriterFbx6, DefinitionsCountEveryObjectByKind) {
    SceneFixture s;
    Written w = Write(s, KFbxWriter::eBINARY, "definitions.fbx");
    ASSERT_TRUE(w.ok);
    // The numbers are paired with object types only by their order in the dump. The first Count
    // follows the Definitions version and comes before any ObjectType.
    EXPECT_TRUE(
        InOrder(Dump(w.path),
                {"Definitions:", "Version: 100", "Count: 19", "ObjectType: \"Model\"", "Count: 13",
                 "ObjectType: \"Material\"", "Count: 1", "ObjectType: \"Texture\"", "Count: 1",
                 "ObjectType: \"Video\"", "Count: 1", "Objects:"}));
    remove(w.path.c_str());
}

TEST(KFbxWriterFbx6, ASceneWithoutContentNamesOnlyItsModels) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxTakeInfo take;
    // The take is registered but never made current, and its name holds a tab.
    take.mName = "Tab\tTake";
    scene->SetTakeInfo(take);
    std::string path = TempPath("empty.fbx");
    KFbxWriterFbx6 writer(manager, KFbxWriter::eASCII);
    KStreamOptions* options = writer.GetWriteOptions();
    ASSERT_TRUE(writer.FileCreate(path.c_str()));
    EXPECT_TRUE(writer.Write(*scene, options));
    EXPECT_TRUE(writer.FileClose());
    KDelete(options);
    std::string d = Dump(path);
    // Even a scene with no nodes added still defines the Model type.
    EXPECT_TRUE(Has(d, "ObjectType: \"Model\""));
    for (const char* kind : {"Material", "Texture", "Video", "Deformer", "Pose"})
        EXPECT_FALSE(Has(d, "ObjectType: \"" + std::string(kind) + "\"")) << kind;
    // No current take is written as "Default"; tabs in take names become "_".
    EXPECT_TRUE(InOrder(d, {"Takes:", "Current: \"Default\"", "Take: \"Tab\tTake\"",
                            "FileName: \"Tab_Take.tak\"", "LocalTime: 0, 0"}));
    remove(path.c_str());
}

TEST(KFbxWriterFbx6, RecordsFollowTheirLayouts) {
    SceneFixture s;
    for (const ModeCase& m : kModes) {
        SCOPED_TRACE(m.name);
        Written w = Write(s, m.mode, m.name);
        ASSERT_TRUE(w.ok);
        std::string d = Dump(w.path);
        // The mesh: points, polygons with their last corner complemented,
        // the elements of both layers, then the layers naming them.
        EXPECT_TRUE(InOrder(d, {"Model: \"Model::Camera Switcher\", \"CameraSwitcher\"",
                                "Version: 101",
                                "Name: \"Model::Camera Switcher\"",
                                "CameraId:",
                                "CameraName:",
                                "CameraIndexName",
                                "Model: \"Model::Body\", \"Mesh\"",
                                "Version: 232",
                                "Properties60:",
                                "Property: \"Score\", \"int\", \"U\", 7, -1, 10",
                                "MultiLayer: 0",
                                "MultiTake: 1",
                                "Shading: Y",
                                "Culling: \"CullingOff\"",
                                "Vertices: 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0",
                                "PolygonVertexIndex: 0, 1, -3, 0, 2, -4",
                                "GeometryVersion: 124",
                                "LayerElementNormal: 0",
                                "MappingInformationType: \"ByVertice\"",
                                "ReferenceInformationType: \"Direct\"",
                                "Normals: 0, 0, 1",
                                "LayerElementMaterial: 0",
                                "\"AllSame\"",
                                "\"IndexToDirect\"",
                                "Materials: 0",
                                "LayerElementUV: 0",
                                "\"ByPolygonVertex\"",
                                "UV: 0, 0, 1, 1",
                                "UVIndex: 0, 1, 0, 1, 0, 1",
                                "LayerElementColor: 0",
                                "Colors: 1, 0, 0, 1",
                                "Layer: 0",
                                "Version: 100",
                                "Type: \"LayerElementNormal\"",
                                "TypedIndex: 0",
                                "Type: \"LayerElementUV\"",
                                "Layer: 1",
                                "Type: \"LayerElementColor\"",
                                "Model: \"Model::Bone\"",
                                "TypeFlags:",
                                "Model: \"Model::Cam\", \"Camera\"",
                                "Position:",
                                "Up:",
                                "LookAt:",
                                "Model: \"Model::Lamp\", \"Light\"",
                                "TypeFlags: \"Light\"",
                                "Model: \"Model::Ghost\", \"Null\"",
                                "Hidden: \"True\"",
                                "Shading:",
                                "TypeFlags: \"Null\"",
                                "Material: \"Material::Red\", \"\"",
                                "Version: 101",
                                "ShadingModel:",
                                "Properties60:",
                                "Video: \"Video::SkinClip\"",
                                "Type: \"Clip\"",
                                "UseMipMap:",
                                "Filename: \"skin.png\"",
                                "Texture: \"Texture::Skin\"",
                                "Version: 202",
                                "Media: \"Video::SkinClip\"",
                                "FileName: \"skin.png\"",
                                "ModelUVScaling:",
                                "Texture_Alpha_Source: \"None\"",
                                "Cropping: 0, 0, 0, 0",
                                "Relations:"}));
        // Both modes are checked against one expected order, so ASCII and binary must give the
        // same field tree.
        EXPECT_FALSE(Has(d, "Scratch")) << "transient properties are not written";
        remove(w.path.c_str());
    }
}

TEST(KFbxWriterFbx6, SkinsShapesAndPosesFollowTheirLayouts) {
    SceneFixture s;
    Written w = Write(s, KFbxWriter::eBINARY, "skin.fbx");
    ASSERT_TRUE(w.ok);
    std::string d = Dump(w.path);
    EXPECT_TRUE(
        InOrder(d, {"Model: \"Model::Body\"",
                    "Layer: 1",
                    "Shape: \"Smile\"",
                    "Indexes: 2",
                    "Vertices: 0, 0, 2",
                    "Normals",
                    "Model: \"Model::Bone\"",
                    "Pose: \"Pose::Bind\", \"BindPose\"",
                    "Type: \"BindPose\"",
                    "Version: 100",
                    "NbPoseNodes: 1",
                    "PoseNode:",
                    "Node: \"Model::Bone\"",
                    "Matrix: 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 0, 0, 1",
                    "Local: 1",
                    "Material: \"Material::Red\"",
                    "Deformer: \"Deformer::Skin Body\", \"Skin\"",
                    "Version: 100",
                    "MultiLayer: 0",
                    "Type: \"Skin\"",
                    "Link_DeformAcuracy: 50",
                    "Deformer: \"SubDeformer::Cluster Body Bone\", \"Cluster\"",
                    "Type: \"Cluster\"",
                    "UserData: \"\", \"\"",
                    "Indexes: 2, 3",
                    "Weights: 0.5, 1",
                    "Transform:",
                    "TransformLink:",
                    "Video: \"Video::SkinClip\"",
                    "Relations:",
                    "Pose: \"Pose::Bind\", \"BindPose\"",
                    "Deformer: \"Deformer::Skin Body\"",
                    "Connections:",
                    "Connect: \"OO\", \"Deformer::Skin Body\", \"Model::Body\"",
                    "Connect: \"OO\", \"SubDeformer::Cluster Body Bone\", \"Deformer::Skin Body\"",
                    "Connect: \"OO\", \"Model::Bone\", \"SubDeformer::Cluster Body Bone\""}));
    remove(w.path.c_str());
}

// A property of each value form, and the line it is written as.
struct PropertyCase {
    const char* name;
    const char* type;  // data type name; null for a plain value kind
    int kind;
    bool user;
    // Left null when the property should keep its default value.
    void (*set)(KProperty&);
    // Must appear verbatim in the dump. For "O" the trailing newline requires that no value
    // follows the flags.
    const char* line;
};

TEST(KFbxWriterFbx6, Properties60WritesNameTypeFlagsAndValueByKind) {
    // The third quoted column holds the flags. It is empty for plain kinds, "A" for a named data
    // type, "A+" once animated, "U" for user-defined, and "AU" for a typed user property. Enum
    // items are joined with "~", so Low and High give "Low~High".
    const PropertyCase cases[] = {
        {"I", nullptr, eKindInt, false, [](KProperty& p) { p.SetValueFromInt(-4); },
         "Property: \"I\", \"int\", \"\", -4"},
        {"B", nullptr, eKindBool, false, [](KProperty& p) { p.SetValueFromBool(true); },
         "Property: \"B\", \"bool\", \"\", 1"},
        {"D", nullptr, eKindDouble, false, [](KProperty& p) { p.SetValueFromDouble(2.5); },
         "Property: \"D\", \"double\", \"\", 2.5"},
        {"S", nullptr, eKindString, false, [](KProperty& p) { p.SetValueFromString("hi"); },
         "Property: \"S\", \"KString\", \"\", \"hi\""},
        {"T", nullptr, eKindTime, false, nullptr, "Property: \"T\", \"KTime\", \"\", 0"},
        {"V", nullptr, eKindVector3D, false,
         [](KProperty& p) {
             const double v[4] = {1, 2, 3, 0};
             p.SetValueFromVector(v);
         },
         "Property: \"V\", \"Vector3D\", \"\", 1, 2, 3"},
        {"C4", nullptr, eKindColorRGBA, false,
         [](KProperty& p) {
             const double v[4] = {0.5, 0.25, 1, 0.75};
             p.SetValueFromVector(v);
         },
         "Property: \"C4\", \"ColorRGBA\", \"\", 0.5, 0.25, 1, 0.75"},
        {"O", nullptr, eKindObject, false, nullptr, "Property: \"O\", \"object\", \"\"\n"},
        {"Glow", "Real", eKindUnknown, false, [](KProperty& p) { p.SetValueFromDouble(3); },
         "Property: \"Glow\", \"Real\", \"A\", 3"},
        {"Spin", "Real", eKindUnknown, false,
         [](KProperty& p) { p.SetFlag(ePropertyStateAnimated, true); },
         "Property: \"Spin\", \"Real\", \"A+\", 0"},
        {"Score", nullptr, eKindDouble, true,
         [](KProperty& p) {
             p.SetValueFromDouble(1.5);
             p.SetLimits(0, 9);
         },
         "Property: \"Score\", \"double\", \"U\", 1.5, 0, 9"},
        {"Mood", "Enum", eKindEnum, true,
         [](KProperty& p) {
             p.GetEnumList(true)->Add("Low");
             p.GetEnumList(true)->Add("High");
             p.SetValueFromInt(1);
         },
         "Property: \"Mood\", \"Enum\", \"AU\", 1, \"Low~High\""},
    };
    for (const ModeCase& m : kModes) {
        SCOPED_TRACE(m.name);
        KFbxSdkManager manager;
        KFbxScene* scene = manager.CreateKFbxScene();
        KFbxMaterial* material = manager.CreateKFbxMaterial("M");
        scene->AddMaterial(material);
        for (const PropertyCase& c : cases) {
            // A case names a data type only when it has a type string; plain kinds pass null and
            // rely on `kind`.
            const KDataType* type = c.type ? KDataType::Find(c.type) : nullptr;
            // `c.type` also fills a bool parameter here, true exactly when a data type name is
            // given.
            KFbxPropertyRef* ref = material->CreateProperty(c.name, type, c.kind, c.type, c.user);
            ASSERT_NE(ref, nullptr) << c.name;
            if (c.set) c.set(*ref->GetProperty());
        }
        // A transient user property is added alongside the cases and must not be written.
        KFbxPropertyRef* hidden = material->CreateProperty("Hide", nullptr, eKindInt, false, true);
        hidden->GetProperty()->SetFlag(ePropertyStateTransient, true);
        std::string path = TempPath(m.name);
        // Each mode builds its own manager and scene, so nothing carries over between the two
        // files.
        KFbxWriterFbx6 writer(manager, m.mode);
        KStreamOptions* options = writer.GetWriteOptions();
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        EXPECT_TRUE(writer.Write(*scene, options));
        EXPECT_TRUE(writer.FileClose());
        KDelete(options);
        std::string d = Dump(path);
        // Only presence is checked here, so the cases may appear in any order.
        for (const PropertyCase& c : cases) EXPECT_TRUE(Has(d, c.line)) << c.line;
        EXPECT_FALSE(Has(d, "\"Hide\""));
        remove(path.c_str());
    }
}

TEST(KFbxWriterFbx6, SurfacesFollowTheirLayouts) {
    SceneFixture s;
    KFbxNurb* nurb = s.manager.CreateKFbxNurb();
    // Four by five control points, open in U and periodic in V, written as `Dimensions: 4, 5` and
    // `Form: "Open", "Periodic"`.
    ASSERT_TRUE(nurb->InitControlPoints(4, KFbxNurb::eOPEN, 5, KFbxNurb::ePERIODIC));
    ASSERT_TRUE(nurb->SetOrder(4, 3));
    nurb->SetStep(6, 7);
    // The fourth coordinate is a weight, written after x, y and z: "Points: 1, 2, 3, 0.5,".
    nurb->SetControlPointAt(KgeTVector(1, 2, 3, 0.5), 0);
    s.AddNode("Sheet", nurb);
    KFbxPatch* patch = s.manager.CreateKFbxPatch();
    ASSERT_TRUE(patch->InitControlPoints(4, KFbxPatch::eBEZIER, 3, KFbxPatch::eLINEAR));
    // Closed in U but not in V gives "Closed: 1, 0". Capping is set only for V (end), so it reads
    // "VCapped: 0, 1", while U stays "UCapped: 0, 0".
    patch->SetClosed(true, false);
    patch->SetVCapped(false, true);
    s.AddNode("Lid", patch);
    Written w = Write(s, KFbxWriter::eASCII, "surfaces.fbx");
    ASSERT_TRUE(w.ok);
    EXPECT_TRUE(InOrder(Dump(w.path), {"Model: \"Model::Sheet\", \"Nurb\"",
                                       "NurbVersion: 200",
                                       "SurfaceDisplay:",
                                       "NurbOrder: 4, 3",
                                       "Dimensions: 4, 5",
                                       "Step: 6, 7",
                                       "Form: \"Open\", \"Periodic\"",
                                       "Points: 1, 2, 3, 0.5,",
                                       "MultiplicityU:",
                                       "MultiplicityV:",
                                       "KnotVectorU:",
                                       "KnotVectorV:",
                                       "Model: \"Model::Lid\", \"Patch\"",
                                       "PatchVersion: 100",
                                       "SurfaceDisplay:",
                                       "PatchType: \"Bezier\", \"Linear\"",
                                       "Dimensions: 4, 3",
                                       "Step:",
                                       "Closed: 1, 0",
                                       "UCapped: 0, 0",
                                       "VCapped: 0, 1",
                                       "Points:",
                                       "Relations:"}));
    remove(w.path.c_str());
}

TEST(KFbxWriterFbx6, ConnectionsLinkChildrenMaterialsTexturesAndVideos) {
    SceneFixture s;
    Written w = Write(s, KFbxWriter::eASCII, "connections.fbx");
    ASSERT_TRUE(w.ok);
    std::string d = Dump(w.path);
    // Top-level nodes connect to "Model::Scene", children to their parent, and materials and
    // textures to the mesh's model. The video connects to its texture.
    for (const char* link : {"Connect: \"OO\", \"Model::Body\", \"Model::Scene\"",
                             "Connect: \"OO\", \"Model::Bone\", \"Model::Body\"",
                             "Connect: \"OO\", \"Model::Ghost\", \"Model::Scene\"",
                             "Connect: \"OO\", \"Material::Red\", \"Model::Body\"",
                             "Connect: \"OO\", \"Texture::Skin\", \"Model::Body\"",
                             "Connect: \"OO\", \"Video::SkinClip\", \"Texture::Skin\""})
        EXPECT_TRUE(Has(d, link)) << link;
    // No connection may start from a "Model::Producer" name.
    EXPECT_FALSE(Has(d, "Connect: \"OO\", \"Model::Producer")) << "cameras outside the tree";
    remove(w.path.c_str());
}

TEST(KFbxWriterFbx6, TakesNameTheirFilesAndHoldTheCurves) {
    SceneFixture s;
    // Both objects get animation only in "Run", so they appear under that take after Body and
    // never under "Walk cycle 1".
    ASSERT_NE(s.manager.FindTexture("Skin")->AddTakeNode("Run"), nullptr);
    ASSERT_NE(s.manager.FindMaterial("Red")->AddTakeNode("Run"), nullptr);
    Written w = Write(s, KFbxWriter::eBINARY, "takes.fbx");
    ASSERT_TRUE(w.ok);
    // The second key sits at one second, so each take's local and reference times run from 0 to
    // that tick count.
    std::string ticks = std::to_string(KTIME_ONE_SECOND.Get());
    EXPECT_TRUE(InOrder(Dump(w.path), {"Takes:",
                                       "Current: \"Run\"",
                                       "Take: \"Walk cycle 1\"",
                                       "FileName: \"Walk_cycle_1.tak\"",
                                       "LocalTime: 0, " + ticks,
                                       "ReferenceTime: 0, " + ticks,
                                       "Model: \"Model::Body\"",
                                       "Version: 1.1",
                                       "Channel: \"Transform\"",
                                       "Channel: \"T\"",
                                       "Channel: \"X\"",
                                       "KeyCount: 2",
                                       "Take: \"Run\"",
                                       "FileName: \"Run.tak\"",
                                       "Comments: \"fast\"",
                                       "Model: \"Model::Body\"",
                                       "Texture: \"Texture::Skin\"",
                                       "Version: 1.1",
                                       "Material: \"Material::Red\"",
                                       "Version: 1.1",
                                       "Version5:"}));
    remove(w.path.c_str());
}

// Each switch of the options, with what must appear or vanish.
struct OptionCase {
    const char* name;
    void (*tune)(O&);
    const char* present;
    std::vector<const char*> absent;
};

TEST(KFbxWriterFbx6, StreamOptionsChangeWhatIsWritten) {
    // Each case sets one switch on fresh options. It names one text that must still appear and the
    // texts the switch must remove.
    const OptionCase cases[] = {
        {"defaults", nullptr, "Version5:", {"Content:"}},
        {"no animation", [](O& o) { o.SetOption(O::eAnimation, false); }, "Version5:", {"Takes:"}},
        {"no global settings",
         [](O& o) { o.SetOption(O::eGlobalSettings, false); },
         "Takes:",
         {"Version5:"}},
        {"no materials",
         [](O& o) { o.SetOption(O::eMaterials, false); },
         "\"Texture\"",
         {"ObjectType: \"Material\"", "Material: \"Material::Red\"", "\"Material::Red\", "}},
        {"no textures",
         [](O& o) { o.SetOption(O::eTextures, false); },
         "\"Material\"",
         {"ObjectType: \"Texture\"", "Texture: \"Texture::Skin\"", "\"Texture::Skin\""}},
        {"no media",
         [](O& o) { o.SetOption(O::eMedia, false); },
         "\"Texture\"",
         {"ObjectType: \"Video\"", "Video: \"Video::SkinClip\"", "\"Video::SkinClip\", "}},
        {"no attributes",
         [](O& o) { o.SetOption(O::eNodeAttributes, false); },
         "Model::Body",
         {"Vertices", "TypeFlags"}},
        {"no deformers", [](O& o) { o.SetOption(O::eLinks, false); }, "Pose::Bind", {"Deformer"}},
        {"no poses",
         [](O& o) { o.SetOption(O::eCharacters, false); },
         "Deformer::Skin Body",
         {"Pose"}},
        {"no shapes", [](O& o) { o.SetOption(O::eShapes, false); }, "Vertices", {"Shape:"}},
        {"embedded media",
         [](O& o) { o.SetOption(O::eEmbedMedia, true); },
         "Content: <raw 7 bytes>",
         {}},
    };
    SceneFixture s;
    // The embedded clip must exist to be embedded.
    std::string clip = TempPath("skin.png");
    FILE* f = fopen(clip.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("PNGDATA", f);
    fclose(f);
    s.manager.FindVideo("SkinClip")->SetFileName(clip.c_str());
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes to the same path and removes it before the next case.
        Written w = Write(s, KFbxWriter::eBINARY, "options.fbx", c.tune);
        ASSERT_TRUE(w.ok);
        std::string d = Dump(w.path);
        EXPECT_TRUE(Has(d, c.present)) << c.present;
        for (const char* absent : c.absent) EXPECT_FALSE(Has(d, absent)) << absent;
        remove(w.path.c_str());
    }
    remove(clip.c_str());
}

TEST(KFbxWriterFbx6, RefusesMissingOrForeignOptionsAndAnUncreatedFile) {
    SceneFixture s;
    KFbxWriterFbx6 writer(s.manager, KFbxWriter::eBINARY);
    // A base stream options object, not the FBX kind, stands for options from another format.
    KStreamOptions foreign;
    KStreamOptions* fbx = writer.GetWriteOptions();
    // Writing before any file is created fails with eFileNotCreated, even with valid options.
    EXPECT_FALSE(writer.Write(*s.scene, fbx));
    EXPECT_EQ(writer.GetError().GetLastErrorID(), KFbxWriter::eFileNotCreated);
    std::string path = TempPath("refused.fbx");
    ASSERT_TRUE(writer.FileCreate(path.c_str()));
    // Null options and options of the wrong kind are each refused with the same error id and
    // message.
    for (KStreamOptions* options : {static_cast<KStreamOptions*>(nullptr), &foreign}) {
        EXPECT_FALSE(writer.Write(*s.scene, options));
        EXPECT_EQ(writer.GetError().GetLastErrorID(), KFbxWriter::eStreamOptionsNotSet);
        EXPECT_STREQ(writer.GetError().GetLastErrorString(), "Stream options not set");
    }
    // After only refused writes, closing fails and no file appears at the destination.
    EXPECT_FALSE(writer.FileClose());
    EXPECT_FALSE(Exists(path)) << "a refused write leaves no file";
    EXPECT_FALSE(writer.FileCreate("/nonexistent-dir/x.fbx"));
    EXPECT_EQ(writer.GetError().GetLastErrorID(), KFbxWriter::eFileNotCreated);
    KDelete(fbx);
}

TEST(KFbxWriterFbx6, EncryptedFilesTakeThePasswordOfTheOptions) {
    SceneFixture s;
    // The password travels in the write options. Reading needs the same password.
    Written w = Write(s, KFbxWriter::eENCRYPTED, "protected.fbx",
                      [](O& o) { o.SetPassword("open sesame"); });
    ASSERT_TRUE(w.ok) << w.errorId;
    KFbx locked;
    // Without a password the file does not open, but it still reports itself as encrypted.
    EXPECT_FALSE(locked.ProjectOpen(w.path.c_str()));
    EXPECT_TRUE(locked.IsEncrypted());
    KFbx f;
    f.SetPassword("open sesame");
    ASSERT_TRUE(f.ProjectOpen(w.path.c_str()));
    EXPECT_EQ(f.ProjectGetSectionCount(), 2);
    EXPECT_TRUE(InOrder(DumpText(f), {"Definitions:", "Model: \"Model::Body\"", "Takes:"}));
    f.ProjectClose();
    remove(w.path.c_str());
}

TEST(KFbxWriterFbx6, AWriterDestroyedAfterAFailedWriteLeavesNoFile) {
    SceneFixture s;
    for (const ModeCase& m : kModes) {
        SCOPED_TRACE(m.name);
        std::string path = TempPath(m.name);
        {
            KFbxWriterFbx6 writer(s.manager, m.mode);
            ASSERT_TRUE(writer.FileCreate(path.c_str()));
            EXPECT_TRUE(writer.IsFileOpen());
            // Null options make the write fail while the file is still open.
            EXPECT_FALSE(writer.Write(*s.scene, nullptr));
        }
        EXPECT_FALSE(Exists(path));
    }
}

TEST(KFbxWriterFbx6, AFileThatCannotBePutInPlaceFailsOnClose) {
    SceneFixture s;
    std::string dir = TempPath("occupied");
    // A directory occupies the destination path, so the finished file cannot take its place.
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    KFbxWriterFbx6 writer(s.manager, KFbxWriter::eBINARY);
    KStreamOptions* options = writer.GetWriteOptions();
    // The file is written beside the destination; moving it into place fails.
    ASSERT_TRUE(writer.FileCreate(dir.c_str()));
    EXPECT_TRUE(writer.Write(*s.scene, options));
    EXPECT_FALSE(writer.FileClose());
    // The move failure is reported as eOutOfDiskSpace, and its detail text contains the
    // destination path.
    EXPECT_EQ(writer.GetError().GetLastErrorID(), KFbxWriter::eOutOfDiskSpace);
    EXPECT_TRUE(Has(writer.GetError().GetLastErrorDetail(), dir)) << "the detail names the file";
    KDelete(options);
    EXPECT_TRUE(std::filesystem::is_directory(dir)) << "the destination is left as it was";
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    rmdir(dir.c_str());
}

TEST(KFbxWriterFbx6, ProgressNamesTheStepsAndACancelledWriteLeavesNoFile) {
    SceneFixture s;
    // A static vector can be reached from a lambda without captures, which is needed because the
    // display callback is passed as a plain function.
    static std::vector<std::string> texts;
    texts.clear();
    KProgress& progress = KProgress::Get();
    progress.SetDisplay(
        [](void*, const KProgress::State& st) {
            // A text is recorded only when it differs from the last one, so repeated updates of
            // one step add a single entry.
            if (st.mText && (texts.empty() || texts.back() != st.mText)) texts.push_back(st.mText);
            // Cancelling as soon as the "Run" take starts makes the write stop partway through.
            if (st.mText && std::string(st.mText) == "Storing take Run") KProgress::Get().Cancel();
        },
        nullptr);
    std::string path = TempPath("cancelled.fbx");
    // An existing destination with eight known bytes shows whether a failed write touched it.
    FILE* old = fopen(path.c_str(), "wb");
    ASSERT_NE(old, nullptr);
    fputs("previous", old);
    fclose(old);
    KFbxWriterFbx6 writer(s.manager, KFbxWriter::eBINARY);
    KStreamOptions* options = writer.GetWriteOptions();
    ASSERT_TRUE(writer.FileCreate(path.c_str()));
    EXPECT_FALSE(writer.Write(*s.scene, options));
    EXPECT_EQ(writer.GetError().GetLastErrorID(), KFbxWriter::eOutOfDiskSpace);
    EXPECT_FALSE(writer.FileClose());
    // Clears the process-wide display so later tests do not call this callback.
    progress.SetDisplay(nullptr, nullptr);
    KDelete(options);
    EXPECT_TRUE(InOrder(
        [] {
            std::string all;
            for (const std::string& t : texts) all += t + "|";
            return all;
        }(),
        {"Storing models|", "Storing take Walk cycle 1|", "Storing take Run|"}));
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Zeroed so that the eight bytes read form a terminated string for EXPECT_STREQ.
    char buf[16] = {};
    EXPECT_EQ(fread(buf, 1, sizeof buf, f), 8u);
    fclose(f);
    EXPECT_STREQ(buf, "previous") << "the destination keeps its old content";
    remove(path.c_str());
}

// Round trips through the reader -------------------------------------------

// A scene read back from a written file.
struct ReadBack {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    bool ok = false;

    explicit ReadBack(const std::string& path) {
        KFbxReader* reader = KFbxCreateReaderFbx6(manager);
        if (!reader) return;
        bool opened = reader->FileOpen(path.c_str());
        // Read options are asked for only after a successful open. A failed open leaves them null
        // and `ok` false.
        KStreamOptions* options = opened ? reader->GetReadOptions() : nullptr;
        ok = opened && reader->Read(*scene, options);
        if (!ok) ADD_FAILURE() << reader->GetError().GetLastErrorDetail();
        reader->FileClose();
        KDelete(reader);  // the reader owns its options
    }
};

// The node tree as "name:attribute" in depth-first order.
void Tree(const KFbxNode& node, std::string& out) {
    // Builds "name:type(children)" for each child. A node A with child B and a sibling C gives
    // "A:t(B:t())C:t()", where t is each attribute's type name or empty.
    for (int i = 0; i < node.GetChildCount(); ++i) {
        const KFbxNode* child = node.GetChild(i);
        const KFbxNodeAttribute* a = child->GetNodeAttribute();
        out += std::string(child->GetNameOnly().Buffer()) + ":" + (a ? a->GetTypeName() : "") + "(";
        Tree(*child, out);
        out += ")";
    }
}

std::vector<double> Points(const KFbxMesh& mesh) {
    std::vector<double> v;
    for (int i = 0; i < mesh.GetControlPointsCount(); ++i)
        for (int k = 0; k < 3; ++k) v.push_back(mesh.GetControlPoints()[i][k]);
    return v;
}

std::vector<int> Corners(const KFbxMesh& mesh) {
    const int* c = mesh.GetPolygonVertices();
    // Copies the mesh's polygon vertex array as stored, one entry per polygon corner.
    return std::vector<int>(c, c + mesh.GetPolygonVertexCount());
}

TEST(KFbxWriterFbx6, WrittenScenesReadBackAlike) {
    SceneFixture s;
    for (const ModeCase& m : kModes) {
        SCOPED_TRACE(m.name);
        Written w = Write(s, m.mode, m.name);
        ASSERT_TRUE(w.ok);
        ReadBack r(w.path);
        ASSERT_TRUE(r.ok);
        std::string before, after;
        Tree(*s.scene->GetRootNode(), before);
        Tree(*r.scene->GetRootNode(), after);
        EXPECT_EQ(after, before);
        KFbxNode* body = r.scene->GetRootNode()->FindChild("Body");
        ASSERT_NE(body, nullptr);
        // The read-back attribute is checked with dynamic_cast, so a node holding some other
        // attribute shows as null rather than being misread. The original is known to be the
        // MakeMesh mesh.
        auto* mesh = dynamic_cast<KFbxMesh*>(body->GetNodeAttribute());
        auto* original = static_cast<KFbxMesh*>(s.body->GetNodeAttribute());
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(Points(*mesh), Points(*original));
        EXPECT_EQ(mesh->GetPolygonCount(), original->GetPolygonCount());
        EXPECT_EQ(Corners(*mesh), Corners(*original));
        ASSERT_EQ(mesh->GetLayerCount(), original->GetLayerCount());
        const KFbxLayerElementUV* uvs = mesh->GetLayer(0)->GetUVs();
        ASSERT_NE(uvs, nullptr);
        EXPECT_EQ(uvs->GetMappingMode(), E::eBY_POLYGON_VERTEX);
        EXPECT_EQ(uvs->GetDirectArray().GetCount(), 2);
        EXPECT_EQ(uvs->GetIndexArray().GetCount(), 6);
        const KFbxLayerElementNormal* normals = mesh->GetLayer(0)->GetNormals();
        ASSERT_NE(normals, nullptr);
        EXPECT_EQ(normals->GetDirectArray().GetCount(), 4);
        ASSERT_NE(mesh->GetLayer(1)->GetVertexColors(), nullptr);
        EXPECT_EQ(mesh->GetLayer(1)->GetVertexColors()->GetDirectArray()[0],
                  KgeRGBAVector(1, 0, 0, 1));
        ASSERT_EQ(mesh->GetMaterialCount(), 1);
        EXPECT_STREQ(mesh->GetMaterial(0)->GetNameOnly().Buffer(), "Red");
        ASSERT_EQ(mesh->GetTextureCount(), 1);
        EXPECT_STREQ(mesh->GetTexture(0)->GetFileName(), "skin.png");
        // The bone, Body's first child, must stay visible, while Ghost must come back hidden.
        EXPECT_FALSE(body->GetChild(0)->GetVisibility() == false);
        EXPECT_FALSE(r.scene->GetRootNode()->FindChild("Ghost")->GetVisibility());
        KFbxPropertyRef* score = body->FindProperty("Score");
        ASSERT_NE(score, nullptr);
        EXPECT_EQ(score->GetProperty()->GetValueAsInt(), 7);
        EXPECT_TRUE(score->GetProperty()->IsUserDefined());
        EXPECT_EQ(body->FindProperty("Scratch"), nullptr);
        // Both takes with their keys.
        ASSERT_EQ(r.scene->GetTakeInfoCount(), 2);
        // Index 1 is expected to be "Run", the second take added, which alone has a description.
        EXPECT_STREQ(r.scene->GetTakeInfo(1)->mDescription.Buffer(), "fast");
        for (const char* take : {"Walk cycle 1", "Run"}) {
            SCOPED_TRACE(take);
            // The current take node is switched on both scenes, so each curve lookup reads the
            // same take.
            ASSERT_TRUE(body->SetCurrentTakeNode(take));
            ASSERT_TRUE(s.body->SetCurrentTakeNode(take));
            KFCurve* x = body->GetTransformCurve(KFbxNode::eTranslation, 0);
            KFCurve* y = s.body->GetTransformCurve(KFbxNode::eTranslation, 0);
            ASSERT_NE(x, nullptr);
            ASSERT_EQ(x->KeyGetCount(), y->KeyGetCount());
            for (int k = 0; k < x->KeyGetCount(); ++k) {
                EXPECT_EQ(x->KeyGetTime(k).Get(), y->KeyGetTime(k).Get());
                // Times and values must match exactly, not just within a tolerance.
                EXPECT_EQ(x->KeyGetValue(k), y->KeyGetValue(k));
            }
        }
        remove(w.path.c_str());
    }
}

// One top-level block of a dump, from its name to its closing brace.
std::string Block(const std::string& dump, const std::string& name) {
    // A block starts at its name at the start of a line and ends before the next line that opens
    // with "}". Text from the name up to that brace is returned.
    size_t at = dump.find("\n" + name + ": {");
    if (at == std::string::npos) return "<no " + name + ">";
    size_t end = dump.find("\n}", at + 1);
    return dump.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Writes the scene, reads the file back, writes what was read, and expects
// the same blocks in both files (time stamps aside).
void ExpectSameAfterReadAndWrite(SceneFixture& s) {
    for (const ModeCase& m : kModes) {
        SCOPED_TRACE(m.name);
        // The "1" and "2" suffixes keep the first and second files of one mode apart.
        Written first = Write(s, m.mode, (std::string(m.name) + "1").c_str());
        ASSERT_TRUE(first.ok);
        ReadBack r(first.path);
        ASSERT_TRUE(r.ok);
        std::string second = TempPath((std::string(m.name) + "2").c_str());
        // The second writer uses the reader's manager, which owns the scene read back.
        KFbxWriterFbx6 writer(r.manager, m.mode);
        KStreamOptions* options = writer.GetWriteOptions();
        ASSERT_TRUE(writer.FileCreate(second.c_str()));
        EXPECT_TRUE(writer.Write(*r.scene, options));
        EXPECT_TRUE(writer.FileClose());
        KDelete(options);
        std::string a = Dump(first.path), b = Dump(second);
        // Only these six blocks are compared, so header fields outside them, such as time stamps,
        // may differ.
        for (const char* block :
             {"Definitions", "Objects", "Relations", "Connections", "Takes", "Version5"})
            EXPECT_EQ(Block(a, block), Block(b, block)) << block;
        remove(first.path.c_str());
        remove(second.c_str());
    }
}

TEST(KFbxWriterFbx6, WritingWhatWasReadGivesTheSameFields) {
    SceneFixture s;  // shapes included: their blocks and properties write back the same
    ExpectSameAfterReadAndWrite(s);
}

TEST(KFbxWriterFbx6, SurfacesWriteBackTheSameAfterReading) {
    // The fixture is built without the shape.
    SceneFixture s(false);
    KFbxNurb* nurb = s.manager.CreateKFbxNurb();
    // Here the order is set before the control points are initialized.
    ASSERT_TRUE(nurb->SetOrder(4, 3));
    ASSERT_TRUE(nurb->InitControlPoints(4, KFbxNurb::eOPEN, 5, KFbxNurb::ePERIODIC));
    s.AddNode("Sheet", nurb);
    KFbxPatch* patch = s.manager.CreateKFbxPatch();
    ASSERT_TRUE(patch->InitControlPoints(4, KFbxPatch::eBEZIER, 3, KFbxPatch::eLINEAR));
    patch->SetVCapped(false, true);
    s.AddNode("Lid", patch);
    ExpectSameAfterReadAndWrite(s);
}

}  // namespace
