// Skins, and every failure status of the import reached through the host's
// refusal switch: its text, code and source, and the host nodes kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "animation/kfcurvenode.h"
#include "plugin/host/vxprotocol.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxlayer.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxlink.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnodeattribute.h"
#include "scene/kfbxnurb.h"
#include "scene/kfbxskeleton.h"
#include "scene/kfbxtexture.h"
#include "tests/plugin/import_fixture.h"

namespace {

// Element mapped all the same, pointing at item 0.
template <class Element>
void AllSame(Element* element) {
    // Index array [0] points every polygon at item 0 of its list.
    element->SetMappingMode(KFbxLayerElement::eALL_SAME);
    element->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
    element->GetIndexArray().Add(0);
}

// A cube and a triangle with every layer element the import reads: normals,
// coordinates, colours, a material animated in the take and a texture.
KFbxMesh* LayeredCube(FbxFixture& f) {
    // The cube gains a triangle over control points 0, 1 and 2. It gets 24 normals, 8 UVs by
    // control point, one white colour, the material Paint and the texture Wood.
    KFbxMesh* cube = MakeCubeMesh(f.Manager());
    cube->BeginPolygon();
    for (int c : {0, 1, 2}) cube->AddPolygon(c);
    cube->InitNormals(24);
    KFbxLayer* layer = cube->GetLayer(0);
    KFbxLayerElementUV* uvs = layer->CreateUVs();
    uvs->SetMappingMode(KFbxLayerElement::eBY_CONTROL_POINT);
    uvs->GetDirectArray().SetCount(8);
    KFbxLayerElementVertexColor* colours = layer->CreateVertexColors();
    colours->SetMappingMode(KFbxLayerElement::eALL_SAME);
    colours->GetDirectArray().Add(KgeRGBAVector(1, 1, 1, 1));
    KFbxMaterial* paint = f.Manager().CreateKFbxMaterial("Paint");
    // GetTakeNode(1) is read as the take just added here, and its Diffuse X is keyed from 0 to 1
    // over one second.
    paint->AddTakeNode("Take");
    KFCurveNode* root = paint->GetTakeNode(1)->GetKFCurveNode();
    const double grey[3] = {0.5, 0.5, 0.5};
    SetLinearKeys(KFbxAddVectorChannel(root, "Diffuse", grey)->FindChild("X")->GetCurve(),
                  {0.0, 1.0}, {0.0f, 1.0f});
    cube->AddMaterial(paint);
    AllSame(layer->CreateMaterials());
    cube->AddTexture(f.Manager().CreateKFbxTexture("Wood"));
    AllSame(layer->CreateTextures());
    return cube;
}

// Bone (skeleton, animated), Cube (layered, skinned to Bone), Light
// (animated), Camera (looking at Bone), Plain (a cube with normal indices).
void RichScene(FbxFixture& f) {
    // The nodes are created in the order Bone, Cube, Light, Camera, Plain. The nodes column of the
    // refusal table below counts host nodes in this order.
    KFbxNode* bone = f.AddNode("Bone", f.Manager().CreateKFbxSkeleton());
    KFbxMesh* cube = LayeredCube(f);
    KFbxLink* link = f.Manager().CreateKFbxLink();
    link->SetLink(bone);
    // All 8 control points get a weight of 0.5 on Bone.
    for (int i = 0; i < 8; ++i) link->AddControlPointIndex(i, 0.5);
    KgeMatrix44 placement;
    // The translation (1, 2, 3) is what moves each bind vertex from its mesh vertex in the skin
    // test: +1 in x and +3 in z.
    placement.SetTranslation(KgeTVector(1, 2, 3));
    link->SetTransformMatrix(placement);
    cube->AddLink(link);
    f.AddNode("Cube", cube);
    f.AddNode("Light", f.Manager().CreateKFbxLight());
    // The camera targets Bone, which gives the SetTarget refusal something to refuse.
    f.AddNode("Camera", f.Manager().CreateKFbxCamera())->SetTarget(bone);
    KFbxMesh* plain = MakeCubeMesh(f.Manager());
    plain->InitNormals(24);
    f.AddNode("Plain", plain);
    f.AddTake("Take");
    f.Keys(bone, "Take", 0, 0, {0.0, 1.0}, {0.0f, 1.0f});
    KFbxNode* light = f.Manager().FindNode("Light");
    KFCurveNode* lightRoot = light->GetTakeNode(light->FindTakeNode("Take"))->GetKFCurveNode();
    // Light intensity is keyed from 100 to 0, so the light path makes SetFloat calls.
    SetLinearKeys(lightRoot->FindChild("Intensity")->GetCurve(), {0.0, 1.0}, {100.0f, 0.0f});
}

TEST(ImportSkin, WeightsGoToTheBoneNodesAndTheMeshToItsBindPose) {
    FbxFixture f;
    RichScene(f);
    LoadedPlugin p;
    ASSERT_EQ(ImportInto(p, f.Write()), 1u);
    const VxHostScene& s = p.host.scene;
    const int bone = HostNodeNamed(p.host, u"Bone");
    const int cube = HostNodeNamed(p.host, u"Cube");
    ASSERT_GE(bone, 0);
    ASSERT_GE(cube, 0);
    // The bone's object must be a bone with the flags value the test expects, and its node must
    // have a bind matrix set.
    EXPECT_EQ(s.objects[static_cast<size_t>(s.nodes[static_cast<size_t>(bone)].object)].type,
              kVXTypeBone);
    EXPECT_EQ(
        s.objects[static_cast<size_t>(s.nodes[static_cast<size_t>(bone)].object)].boneIface->flags,
        24u);
    EXPECT_TRUE(s.nodes[static_cast<size_t>(bone)].bindMatrixSet);
    const VxHostObject& mesh =
        s.objects[static_cast<size_t>(s.nodes[static_cast<size_t>(cube)].object)];
    ASSERT_EQ(mesh.modifiers.size(), 1u);
    const VxHostObject& skin = s.objects[static_cast<size_t>(mesh.modifiers[0])];
    EXPECT_EQ(skin.type, kVXTypeSkin);
    ASSERT_EQ(skin.skin.weights.size(), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(skin.skin.weights[i].vertex, i);
        EXPECT_EQ(skin.skin.weights[i].node, bone);
        EXPECT_EQ(skin.skin.weights[i].weight, 0.5f);
    }
    ASSERT_EQ(skin.skin.bindVertices.size(), 8u);
    // The bind vertices are the mesh vertices moved by the link's (1, 2, 3) translation. The
    // cube's node matrix stays at identity.
    EXPECT_EQ(skin.skin.bindVertices[0].x, mesh.mesh.vertices[0].x + 1.0f);
    EXPECT_EQ(skin.skin.bindVertices[7].z, mesh.mesh.vertices[7].z + 3.0f);
    EXPECT_TRUE(skin.skin.finished);
    MATRIX3D identity;
    identity.IdentityMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s.nodes[static_cast<size_t>(cube)].matrix[kVXMatrixNode].m[i], identity.m[i]);
}

// Links whose transform matrices are each relative to their bone (transform
// times transform-link is the mesh's matrix for every link) place the bind
// pose by that product; links that share one transform matrix use it as is.
TEST(ImportSkin, BindPoseFollowsTheMeshMatrixOfItsLinks) {
    // The mesh matrix is a translation of (0, 2, 0), so both cases must give bind vertices equal
    // to the mesh vertices plus 2 in y.
    struct Case {
        const char* what;
        bool relative;
    };
    const Case cases[] = {{"shared transform", false}, {"relative to each bone", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FbxFixture f;
        KgeMatrix44 mesh;
        mesh.SetTranslation(KgeTVector(0, 2, 0));
        KFbxMesh* cube = MakeCubeMesh(f.Manager());
        for (int b = 0; b < 2; ++b) {
            KFbxNode* bone = f.AddNode(b == 0 ? "Hip" : "Knee", f.Manager().CreateKFbxSkeleton());
            KFbxLink* link = f.Manager().CreateKFbxLink();
            link->SetLink(bone);
            for (int i = 0; i < 8; ++i) link->AddControlPointIndex(i, 0.5);
            // Hip sits at y 1 turned 90 degrees about X, and Knee at y 2 turned 180 degrees. Each
            // bone has a different link matrix, so only the mesh matrix is common to both.
            KgeMatrix44 boneMatrix(KgeTVector(0, 1.0 + b, 0), KgeTVector(90.0 * (b + 1), 0, 0),
                                   KgeTVector(1, 1, 1));
            link->SetTransformLinkMatrix(boneMatrix);
            // In the relative case, transform = mesh times the bone matrix's inverse, so transform
            // times transform-link gives back the mesh matrix for each link.
            link->SetTransformMatrix(c.relative ? mesh * boneMatrix.Inverse() : mesh);
            cube->AddLink(link);
        }
        f.AddNode("Cube", cube);
        LoadedPlugin p;
        ASSERT_EQ(ImportInto(p, f.Write()), 1u);
        const VxHostScene& s = p.host.scene;
        const int node = HostNodeNamed(p.host, u"Cube");
        ASSERT_GE(node, 0);
        const VxHostObject& host = s.objects[size_t(s.nodes[size_t(node)].object)];
        ASSERT_EQ(host.modifiers.size(), 1u);
        const VxHostSkin& skin = s.objects[size_t(host.modifiers[0])].skin;
        ASSERT_EQ(skin.bindVertices.size(), 8u);
        for (size_t v = 0; v < 8; ++v) {
            EXPECT_NEAR(skin.bindVertices[v].x, host.mesh.vertices[v].x, 1e-5) << v;
            EXPECT_NEAR(skin.bindVertices[v].y, host.mesh.vertices[v].y + 2.0f, 1e-5) << v;
            EXPECT_NEAR(skin.bindVertices[v].z, host.mesh.vertices[v].z, 1e-5) << v;
        }
    }
}

// Each row refuses the nth call of one host operation while RichScene is imported. It gives the
// status text expected and how many host nodes exist when the import stops. For example, the
// second CreateObject comes after Cube's node is made, so 2 nodes remain. A refused first
// AnimRange stops the import before any node is made and has its own text, and a refused SetName
// has its own text as well.
TEST(ImportFailures, EveryRefusalEndsTheImportWithItsStatus) {
    const char* const kHost = "Error in Norvex function";
    const struct {
        const char* operation;
        int nth;
        const char* text;
        size_t nodes;
    } cases[] = {
        {"AnimRange", 1, "Can not create an animation range", 0},
        {"CreateChildNode", 1, kHost, 0},
        {"SetName", 1, "Wrong node name", 1},
        {"SetMatrix", 1, kHost, 1},
        {"SetMatrix", 2, kHost, 1},
        {"CreateObject", 1, kHost, 1},
        {"Attach", 1, kHost, 1},
        {"AnimRange", 2, kHost, 1},
        {"TransformTrack", 1, kHost, 1},
        {"BindRange", 1, kHost, 1},
        {"AddTransformKey", 1, kHost, 1},
        {"SetPoint", 1, kHost, 1},
        {"CreateObject", 2, kHost, 2},
        {"AllocVertices", 1, kHost, 2},
        {"AllocPolygons", 1, kHost, 2},
        {"SetPolygonSize", 3, kHost, 2},
        {"PrepareLayers", 1, kHost, 2},
        {"AllocNormals", 1, kHost, 2},
        {"CreateMapChannel", 1, kHost, 2},
        {"CreateMapIndexChannel", 1, kHost, 2},
        {"Channel", 1, kHost, 2},
        {"AllocColours", 1, kHost, 2},
        {"AllocColourAlphas", 1, kHost, 2},
        {"AllocColourIndices", 1, kHost, 2},
        {"CreateMaterial", 1, kHost, 2},
        {"SetMaterialValue", 1, kHost, 2},
        {"SetMaterialValue", 8, kHost, 2},
        {"Track", 1, kHost, 2},
        {"AddKey", 1, kHost, 2},
        {"CreateObject", 3, kHost, 3},
        {"SetFloat", 1, kHost, 3},
        {"CreateObject", 4, kHost, 4},
        {"GetMatrix", 1, kHost, 4},
        {"AllocNormalIndices", 1, kHost, 5},
        {"AddModifier", 1, kHost, 5},
        {"Modifier", 1, kHost, 5},
        {"AddWeight", 1, kHost, 5},
        {"SetBindVertices", 1, kHost, 5},
        {"Finish", 1, kHost, 5},
        {"AttachedObject", 2, kHost, 5},
        {"SetTarget", 1, kHost, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(c.nth));
        FbxFixture f;
        RichScene(f);
        LoadedPlugin p;
        p.host.RefuseCall(c.operation, c.nth);
        const FDStatus status = ImportInProcess(p, f);
        EXPECT_FALSE(status.ok);
        EXPECT_EQ(Utf8(status.text.GetBuffer()), c.text);
        // Every refusal reports code 1 and a positive source line, which sets it apart from the
        // toolkit failure, whose code is 0.
        EXPECT_EQ(status.code, 1);
        EXPECT_EQ(Utf8(status.sourceFile.GetBuffer()), "FBXImporter.cpp");
        EXPECT_GT(status.line, 0);
        EXPECT_EQ(p.host.scene.nodes.size(), c.nodes);
        // The call count equals nth, so the import stopped at the refused call and made no later
        // call of that operation.
        EXPECT_EQ(p.host.CallCount(c.operation), c.nth);
        // The host is never told that the import finished.
        EXPECT_EQ(p.host.importFinished, 0);
    }
}

TEST(ImportFailures, RefusedSizesKeepTheHostsResult) {
    FbxFixture f;
    RichScene(f);
    LoadedPlugin p;
    p.host.RefuseCall("AllocVertices", 1);
    const FDStatus status = ImportInProcess(p, f);
    EXPECT_FALSE(status.ok);
    // The status keeps the negative result the host returned for the refused allocation.
    EXPECT_LT(status.hostResult, 0);
}

TEST(ImportFailures, CancelAndToolkitFailures) {
    {
        SCOPED_TRACE("cancel");
        FbxFixture f;
        RichScene(f);
        LoadedPlugin p;
        // Stopping at progress 3 leaves Bone and Cube as the only host nodes. The status names the
        // converter rather than the importer.
        p.host.cancelAtProgress = 3;
        const FDStatus status = ImportInProcess(p, f);
        EXPECT_EQ(Utf8(status.text.GetBuffer()), "Interrupted");
        EXPECT_EQ(status.code, 1);
        EXPECT_EQ(Utf8(status.sourceFile.GetBuffer()), "FbxNorvexConverter.cpp");
        EXPECT_EQ(p.host.scene.nodes.size(), 2u);
    }
    {
        SCOPED_TRACE("a surface that cannot be evaluated");
        FbxFixture f;
        f.AddNode("Before");
        KFbxNurb* nurb = f.Manager().CreateKFbxNurb();
        nurb->SetOrder(5, 2);  // above its control-point count
        nurb->InitControlPoints(3, KFbxNurb::eOPEN, 2, KFbxNurb::eOPEN);
        f.AddNode("Surface", nurb);
        LoadedPlugin p;
        const FDStatus status = ImportInProcess(p, f);
        // Code 0 marks a toolkit failure, unlike the host refusals. Both Before and Surface have
        // host nodes by the time the surface fails.
        EXPECT_EQ(Utf8(status.text.GetBuffer()), "Error in FBX SDK function");
        EXPECT_EQ(status.code, 0);
        EXPECT_EQ(p.host.scene.nodes.size(), 2u);
    }
}

}  // namespace
