// The COLLADA reader: documents written by another program, transform
// stacks, instances, skins and animation of small hand-written documents, and
// hostile documents.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "animation/kfcurve.h"
#include "base/kprogress.h"
#include "collada_test_util.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxlayerelementresolve.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxpose.h"
#include "scene/kfbxskeleton.h"
#include "scene/kfbxtexture.h"

namespace {

// Directory of the checked-in COLLADA test files, built from the NVX_TEST_DATA macro; the trailing
// slash lets a bare file name be appended directly, as in kData + c.file.
const std::string kData = std::string(NVX_TEST_DATA) + "/collada/";

// A document around library and scene content.
std::string Document(const std::string& libraries, const std::string& nodes,
                     const std::string& asset = "<up_axis>Y_UP</up_axis>") {
    // Puts the asset block first, then the caller's libraries, then one visual_scene with id "s".
    // The closing <scene> instantiates "#s", so the nodes passed in are what the reader builds.
    // The asset defaults to Y_UP; passing Z_UP makes the reader add an "UpAxis" node.
    return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/"
           "COLLADASchema\" version=\"1.4.1\"><asset>" +
           asset + "</asset>" + libraries + "<library_visual_scenes><visual_scene id=\"s\">" +
           nodes +
           "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/>"
           "</scene></COLLADA>";
}

// A square of two triangles (or one quad) with normals and UVs.
std::string Square(const std::string& id, const std::string& primitive) {
    // Builds four positions (the unit square at z = 0, 12 floats read as 4 items of stride 3), one
    // normal (0 0 1) and four UVs equal to each corner's x and y. Ids are derived from id with the
    // suffixes -p, -pa, -n, -na, -t, -ta and -v. The substrings count="12" and count="4"
    // stride="3" occur once each (the UV accessor has stride 2), so the hostile cases can change
    // the positions alone.
    return "<geometry id=\"" + id +
           "\"><mesh>"
           "<source id=\"" +
           id + "-p\"><float_array id=\"" + id +
           "-pa\" count=\"12\">0 0 0 1 0 0 1 1 0 0 1 0"
           "</float_array><technique_common><accessor source=\"#" +
           id +
           "-pa\" count=\"4\" "
           "stride=\"3\"/></technique_common></source>"
           "<source id=\"" +
           id + "-n\"><float_array id=\"" + id +
           "-na\" count=\"3\">0 0 1</float_array>"
           "<technique_common><accessor source=\"#" +
           id +
           "-na\" count=\"1\" stride=\"3\"/>"
           "</technique_common></source>"
           "<source id=\"" +
           id + "-t\"><float_array id=\"" + id +
           "-ta\" count=\"8\">0 0 1 0 1 1 0 1"
           "</float_array><technique_common><accessor source=\"#" +
           id +
           "-ta\" count=\"4\" "
           "stride=\"2\"/></technique_common></source>"
           "<vertices id=\"" +
           id + "-v\"><input semantic=\"POSITION\" source=\"#" + id + "-p\"/></vertices>" +
           primitive + "</mesh></geometry>";
}

// Offsets 0, 1 and 2 give each corner three indices in <p>: position, normal, texcoord. The
// sources are hard-wired to g-v, g-n and g-t, so these inputs only fit Square("g", ...).
const char* kInputs =
    "<input semantic=\"VERTEX\" source=\"#g-v\" offset=\"0\"/>"
    "<input semantic=\"NORMAL\" source=\"#g-n\" offset=\"1\"/>"
    "<input semantic=\"TEXCOORD\" source=\"#g-t\" offset=\"2\" set=\"0\"/>";

// The count attribute is written independently of the index text, so a hostile case can claim more
// polygons than <p> holds, such as 1000000 polygons over 9 indices.
std::string Triangles(const std::string& p, int count = 2) {
    return "<triangles count=\"" + std::to_string(count) + "\">" + kInputs + "<p>" + p +
           "</p></triangles>";
}

// Eighteen indices form 2 triangles × 3 corners × 3 inputs: corners (0,1,2) and (0,2,3), normal
// index always 0, texcoord index equal to the position index.
const std::string kGoodTriangles = Triangles("0 0 0 1 0 1 2 0 2 0 0 0 2 0 2 3 0 3");

// Instances the geometry under a node named "Square", which the tests look up by that name;
// passing "missing" produces a dangling reference.
std::string MeshNode(const std::string& geometry = "g") {
    return "<node id=\"n\" name=\"Square\"><instance_geometry url=\"#" + geometry + "\"/></node>";
}

// Replaces only the first occurrence of from. If from is absent, find returns npos and
// std::string::replace throws std::out_of_range, so callers must pass a substring that is present.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

// Each test gets one manager and a scene created from it; Read fills warnings and error so
// assertions can search their text afterwards.
struct ColladaReaderTest : testing::Test {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    std::string warnings, error;

    // Writes text to a file called name through WriteColladaText and reads that file into the
    // fixture's scene; the return value is the reader's success flag.
    bool Read(const std::string& name, const std::string& text) {
        return ReadCollada(manager, *scene, WriteColladaText(name, text), warnings, &error);
    }
};

// Corner UVs of a mesh's layer 0.
std::vector<KFbxVector2> CornerUVs(KFbxMesh& mesh) {
    // Yields one UV per polygon corner, in corner order, or an empty vector when the mesh has no
    // layer 0 or that layer has no UVs.
    std::vector<KFbxVector2> out;
    KFbxLayerElementUV* uvs = mesh.GetLayer(0) ? mesh.GetLayer(0)->GetUVs() : nullptr;
    if (!uvs) return out;
    KFbxArray<int> index;
    // Fills index with, for each corner, an index into the UV direct array; a negative entry means
    // that corner has none.
    KFbxResolveCorners(mesh, *uvs, index);
    // A corner without a UV becomes (-1, -1) instead of being dropped, so the result's size still
    // equals the mesh's corner count.
    for (int i : index) out.push_back(i >= 0 ? uvs->GetDirectArray()[i] : KFbxVector2(-1, -1));
    return out;
}

TEST_F(ColladaReaderTest, ReadsDocumentsWrittenByAnotherProgram) {
    // Written by `assimp export` from box.obj (beside them), once as it is
    // and once triangulated.
    struct Case {
        const char* file;
        // The lid stays one quad in the first file and becomes two triangles in the triangulated
        // one, so it has 4 or 6 corners.
        int lidPolygons;
    } cases[] = {{"box_assimp.dae", 1}, {"box_assimp_triangulated.dae", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case gets its own scene, so the two imports do not mix nodes or materials.
        KFbxScene* s = manager.CreateKFbxScene();
        ASSERT_TRUE(ImportFile(manager, *s, kData + c.file, &error)) << error;
        KFbxNode* lid = FindNode(*s, "Lid");
        KFbxNode* side = FindNode(*s, "Side");
        ASSERT_TRUE(lid && side && lid->GetMesh() && side->GetMesh());
        KFbxMesh& mesh = *lid->GetMesh();
        EXPECT_EQ(mesh.GetControlPointsCount(), 4);
        EXPECT_EQ(mesh.GetPolygonCount(), c.lidPolygons);
        EXPECT_EQ(mesh.GetPolygonVertexCount(), c.lidPolygons == 1 ? 4 : 6);
        EXPECT_EQ(side->GetMesh()->GetPolygonCount(), 1);
        // The quad's corners carry their UVs (0 0, 1 0, 1 1, 0 1 on corners
        // 0 1 2 3) and the normal (0 0 1).
        std::vector<KFbxVector2> uv = CornerUVs(mesh);
        // Checking the size first keeps the loop below from indexing past the UV vector.
        ASSERT_EQ(int(uv.size()), mesh.GetPolygonVertexCount());
        // Each corner's UV should equal the x and y of its control point, which holds both for the
        // quad and after triangulation.
        for (int k = 0; k < mesh.GetPolygonVertexCount(); ++k) {
            int point = mesh.GetPolygonVertices()[k];
            const KgeTVector& p = mesh.GetControlPoints()[point];
            EXPECT_DOUBLE_EQ(uv[k].mData[0], p[0]);
            EXPECT_DOUBLE_EQ(uv[k].mData[1], p[1]);
        }
        ASSERT_NE(mesh.GetLayer(0)->GetNormals(), nullptr);
        EXPECT_DOUBLE_EQ(mesh.GetLayer(0)->GetNormals()->GetDirectArray()[0][2], 1.0);
        ASSERT_EQ(mesh.GetMaterialCount(), 1);
        EXPECT_STREQ(mesh.GetMaterial(0)->GetNameOnly().Buffer(), "Painted");
        // The expectation is that the stored shininess is 20/128, so multiplying by 128 gives back
        // 20.
        EXPECT_NEAR(mesh.GetMaterial(0)->GetShininess() * 128, 20.0, 1e-9);
        ASSERT_EQ(mesh.GetTextureCount(), 1);
        EXPECT_STREQ(mesh.GetTexture(0)->GetFileName(), "paint.png");
        ASSERT_EQ(side->GetMesh()->GetMaterialCount(), 1);
        KgeRGBVector blue = side->GetMesh()->GetMaterial(0)->GetDiffuse();
        EXPECT_EQ(blue, KgeRGBVector(0, 0, 1));
        // Two scene materials in all, so the lid's "Painted" material and the side's blue one are
        // each created once.
        EXPECT_EQ(s->GetMaterialCount(), 2);
    }
}

TEST_F(ColladaReaderTest, PrimitivesMapToPolygonsWithTheirLayers) {
    // vcount 4 3 needs (4 + 3) × 3 = 21 indices, the count given in <p>; the second polygon is the
    // triangle (0,1,3).
    const std::string polylist = std::string("<polylist count=\"2\" material=\"m\">") + kInputs +
                                 "<vcount>4 3</vcount><p>0 0 0 1 0 1 2 0 2 3 0 3 0 0 0 1 0 1 "
                                 "3 0 3</p></polylist>";
    // Adds a one-quad <polygons> element and a <lines> element with VERTEX input only; the lines
    // are expected to be skipped with a warning.
    const std::string polygons = std::string("<polygons count=\"1\">") + kInputs +
                                 "<p>0 0 0 1 0 1 2 0 2 3 0 3</p></polygons>"
                                 "<lines count=\"1\"><input semantic=\"VERTEX\" source=\"#g-v\" "
                                 "offset=\"0\"/><p>0 1</p></lines>";
    const std::string material =
        "<library_effects><effect id=\"e\"><profile_COMMON><technique sid=\"t\"><lambert>"
        "<diffuse><color>0.5 0.25 1 1</color></diffuse></lambert></technique></profile_COMMON>"
        "</effect></library_effects><library_materials><material id=\"mat\" name=\"Violet\">"
        "<instance_effect url=\"#e\"/></material></library_materials>";
    // The instance_material symbol "m" matches the polylist's material="m", which binds the
    // polylist to the "Violet" lambert material through target "#mat".
    const std::string bound =
        "<node id=\"n\" name=\"Square\"><instance_geometry url=\"#g\"><bind_material>"
        "<technique_common><instance_material symbol=\"m\" target=\"#mat\"/></technique_common>"
        "</bind_material></instance_geometry></node>";
    ASSERT_TRUE(Read("polylist.dae",
                     Document(material + "<library_geometries>" + Square("g", polylist + polygons) +
                                  "</library_geometries>",
                              bound)))
        << error;
    KFbxMesh* mesh = FindNode(*scene, "Square")->GetMesh();
    // Polygons come in document order: the polylist's quad and triangle, then the <polygons> quad,
    // giving sizes 4, 3 and 4.
    ASSERT_EQ(mesh->GetPolygonCount(), 3);
    EXPECT_EQ(mesh->GetPolygonSize(0), 4);
    EXPECT_EQ(mesh->GetPolygonSize(1), 3);
    EXPECT_EQ(mesh->GetPolygonSize(2), 4);
    ASSERT_EQ(mesh->GetMaterialCount(), 1);
    EXPECT_STREQ(mesh->GetMaterial(0)->GetShadingModel(), "lambert");
    EXPECT_EQ(mesh->GetMaterial(0)->GetDiffuse(), KgeRGBVector(0.5, 0.25, 1));
    KFbxArray<int> materials;
    // Gives one material index per polygon; only polygon 0, from the bound polylist, is checked to
    // use material 0.
    KFbxResolvePolygons(*mesh, *mesh->GetLayer(0)->GetMaterials(), materials);
    ASSERT_EQ(materials.GetCount(), 3);
    EXPECT_EQ(materials[0], 0);
    // Every corner has the one normal of the source (the <lines> add none).
    KFbxArray<int> normals;
    KFbxResolveCorners(*mesh, *mesh->GetLayer(0)->GetNormals(), normals);
    // Eleven corners = 4 + 3 + 4.
    ASSERT_EQ(normals.GetCount(), 11);
    for (int n : normals) EXPECT_EQ(n, 0);
    EXPECT_NE(warnings.find("<lines> is left out"), std::string::npos) << warnings;
}

TEST_F(ColladaReaderTest, TransformStacksComposeInDocumentOrder) {
    // translate, then rotate 90 about Z, then scale 2: a point (1, 0, 0)
    // lands at (10, 2, 0).
    const std::string nodes =
        "<node id=\"a\" name=\"A\"><translate>10 0 0</translate><rotate>0 0 1 90</rotate>"
        "<scale>2 2 2</scale>"
        "<node id=\"b\" name=\"B\"><matrix>1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1</matrix></node></node>"
        // Rotation after a non-uniform scaling: shear.
        "<node id=\"c\" name=\"C\"><rotate>0 0 1 30</rotate><scale>3 1 1</scale>"
        "<rotate>0 0 1 45</rotate></node>";
    ASSERT_TRUE(Read("stack.dae", Document("", nodes))) << error;
    KFbxNode* a = FindNode(*scene, "A");
    ASSERT_TRUE(a);
    // Applied to (1, 0, 0): scale gives (2, 0, 0), Rz(90) gives (0, 2, 0) and the translation
    // gives (10, 2, 0), so the last element of the stack acts first.
    KgeTVector p = a->GetGlobalTransform().TransformPoint(KgeTVector(1, 0, 0));
    EXPECT_NEAR(p[0], 10, 1e-9);
    EXPECT_NEAR(p[1], 2, 1e-9);
    // B's matrix translates (5, 6, 7) inside A.
    KgeTVector b = FindNode(*scene, "B")->GetGlobalTransform().TransformPoint(KgeTVector(0, 0, 0));
    // A's transform applied to (5, 6, 7): scale gives (10, 12, 14), Rz(90) maps (x, y) to (-y, x),
    // giving (-12, 10, 14), and the translation gives (-2, 10, 14).
    EXPECT_NEAR(b[0], 10 - 12, 1e-9);
    EXPECT_NEAR(b[1], 10, 1e-9);
    EXPECT_NEAR(b[2], 14, 1e-9);
    // C keeps its exact matrix through an extra parent.
    KFbxNode* c = FindNode(*scene, "C");
    ASSERT_TRUE(c && c->GetParent());
    // Rz(30) S(3,1,1) Rz(45) is not a rotation times an axis scale, so the reader splits it over
    // an added parent named "C_Shear".
    EXPECT_STREQ(c->GetParent()->GetNameOnly().Buffer(), "C_Shear");
    double r30 = M_PI / 6, r45 = M_PI / 4;
    // Column-vector product Rz(30) S(3,1,1) Rz(45) applied to (1, 0, 0).
    double x = 3 * std::cos(r45), y = std::sin(r45);
    KgeTVector want(std::cos(r30) * x - std::sin(r30) * y, std::sin(r30) * x + std::cos(r30) * y,
                    0);
    KgeTVector got = c->GetGlobalTransform().TransformPoint(KgeTVector(1, 0, 0));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-9);
    // Besides keeping the exact matrix, the reader must report the shear as a warning.
    EXPECT_NE(warnings.find("shear"), std::string::npos);
}

TEST_F(ColladaReaderTest, InstancesCamerasLightsAndUpAxis) {
    const std::string libraries =
        "<library_cameras><camera id=\"cam\"><optics><technique_common><perspective>"
        "<yfov>40</yfov><aspect_ratio>1.5</aspect_ratio><znear>0.5</znear><zfar>900</zfar>"
        "</perspective></technique_common></optics></camera></library_cameras>"
        "<library_lights><light id=\"spot\"><technique_common><spot><color>1 0.5 0</color>"
        "<falloff_angle>30</falloff_angle></spot></technique_common></light>"
        "<light id=\"amb\"><technique_common><ambient><color>0.1 0.2 0.3</color></ambient>"
        "</technique_common></light></library_lights>"
        "<library_nodes><node id=\"part\" name=\"Part\"><translate>1 2 3</translate></node>"
        "</library_nodes>";
    const std::string nodes =
        "<node id=\"n\" name=\"Rig\"><instance_camera url=\"#cam\"/>"
        "<instance_light url=\"#spot\"/><instance_light url=\"#amb\"/>"
        "<instance_node url=\"#part\"/></node>";
    // Z_UP is expected to add an "UpAxis" node rotated -90 degrees about X.
    ASSERT_TRUE(Read("instances.dae", Document(libraries, nodes, "<up_axis>Z_UP</up_axis>")))
        << error;
    KFbxNode* up = FindNode(*scene, "UpAxis");
    ASSERT_TRUE(up);
    EXPECT_EQ(up->GetDefaultR(), KgeTVector(-90, 0, 0));
    KFbxNode* rig = FindNode(*scene, "Rig");
    ASSERT_TRUE(rig && rig->GetCamera());
    // The yfov of 40 is expected as the default field of view, and zfar 900 as the far plane.
    EXPECT_DOUBLE_EQ(rig->GetCamera()->GetDefaultFieldOfView(), 40);
    EXPECT_DOUBLE_EQ(rig->GetCamera()->GetFarPlane(), 900);
    // The spot light instanced on "Rig" lands on a sibling node named "Rig_1", since "Rig" already
    // holds the camera.
    KFbxNode* lamp = FindNode(*scene, "Rig_1");
    ASSERT_TRUE(lamp && lamp->GetLight());
    EXPECT_EQ(lamp->GetLight()->GetLightType(), KFbxLight::eSPOT);
    // The spot's falloff_angle of 30 becomes its default cone angle.
    EXPECT_DOUBLE_EQ(lamp->GetLight()->GetDefaultConeAngle(), 30);
    // The ambient light becomes the scene's global ambient color; component 2 is the blue 0.3 from
    // the document.
    EXPECT_DOUBLE_EQ(scene->GetGlobalLightSettings().GetAmbientColor()[2], 0.3);
    KFbxNode* part = FindNode(*scene, "Part");
    ASSERT_TRUE(part);
    // instance_node copies the library node under the instancing node, keeping its translate as
    // the default translation.
    EXPECT_EQ(part->GetParent(), rig);
    EXPECT_EQ(part->GetDefaultT(), KgeTVector(1, 2, 3));
}

// A skin of the square on two joints, and an animation of the first joint.
std::string SkinnedDocument(const std::string& weights) {
    // Joint 0 is "root" with an identity inverse bind matrix; joint 1 is "tip", whose row-major
    // matrix has -1 in the Y translation, matching Tip's translate of 0 1 0. Weights are indexed 0
    // = 1, 1 = 0.25, 2 = 0.75, and the caller supplies vcount and v, with v read as (joint,
    // weight) index pairs.
    const std::string controller =
        "<library_controllers><controller id=\"skin\"><skin source=\"#g\">"
        "<bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>"
        "<source id=\"j\"><Name_array id=\"ja\" count=\"2\">root tip</Name_array></source>"
        "<source id=\"ibm\"><float_array id=\"ibma\" count=\"32\">"
        "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1  1 0 0 0 0 1 0 -1 0 0 1 0 0 0 0 1</float_array>"
        "<technique_common><accessor source=\"#ibma\" count=\"2\" stride=\"16\"/>"
        "</technique_common></source>"
        "<source id=\"w\"><float_array id=\"wa\" count=\"3\">1 0.25 0.75</float_array>"
        "<technique_common><accessor source=\"#wa\" count=\"3\"/></technique_common></source>"
        "<joints><input semantic=\"JOINT\" source=\"#j\"/>"
        "<input semantic=\"INV_BIND_MATRIX\" source=\"#ibm\"/></joints>"
        "<vertex_weights count=\"4\"><input semantic=\"JOINT\" source=\"#j\" offset=\"0\"/>"
        "<input semantic=\"WEIGHT\" source=\"#w\" offset=\"1\"/>" +
        weights + "</vertex_weights></skin></controller></library_controllers>";
    // Keys at times 0, 0.5 and 1 with values 0, 45 and 90 drive the angle of Root's rotate sid
    // "rz" through the target root/rz.ANGLE. The middle key is STEP, and the clip named "Wave"
    // wraps the animation.
    const std::string animation =
        "<library_animations><animation id=\"a\">"
        "<source id=\"in\"><float_array id=\"ina\" count=\"3\">0 0.5 1</float_array>"
        "<technique_common><accessor source=\"#ina\" count=\"3\"/></technique_common></source>"
        "<source id=\"out\"><float_array id=\"outa\" count=\"3\">0 45 90</float_array>"
        "<technique_common><accessor source=\"#outa\" count=\"3\"/></technique_common></source>"
        "<source id=\"interp\"><Name_array id=\"ia\" count=\"3\">LINEAR STEP LINEAR</Name_array>"
        "</source><sampler id=\"s1\"><input semantic=\"INPUT\" source=\"#in\"/>"
        "<input semantic=\"OUTPUT\" source=\"#out\"/>"
        "<input semantic=\"INTERPOLATION\" source=\"#interp\"/></sampler>"
        "<channel source=\"#s1\" target=\"root/rz.ANGLE\"/></animation></library_animations>"
        "<library_animation_clips><animation_clip id=\"clip\" name=\"Wave\">"
        "<instance_animation url=\"#a\"/></animation_clip></library_animation_clips>";
    const std::string nodes =
        "<node id=\"root\" sid=\"root\" name=\"Root\" type=\"JOINT\">"
        "<translate sid=\"t\">0 0 0</translate><rotate sid=\"rz\">0 0 1 0</rotate>"
        "<node id=\"tip\" sid=\"tip\" name=\"Tip\" type=\"JOINT\"><translate>0 1 0</translate>"
        "</node></node>"
        "<node id=\"body\" name=\"Body\"><instance_controller url=\"#skin\">"
        "<skeleton>#root</skeleton></instance_controller></node>";
    return Document("<library_geometries>" + Square("g", kGoodTriangles) + "</library_geometries>" +
                        controller + animation,
                    nodes);
}

TEST_F(ColladaReaderTest, SkinsBecomeClustersWithABindPose) {
    // The pairs read: vertex 0 is root at 1, vertex 1 is root at 1, vertex 2 is root at 0.25 and
    // tip at 0.75, and vertex 3 is tip at 1. So the tip cluster covers vertices 2 and 3.
    ASSERT_TRUE(Read("skin.dae", SkinnedDocument("<vcount>1 1 2 1</vcount>"
                                                 "<v>0 0 0 0 0 1 1 2 1 0</v>")))
        << error;
    KFbxNode* body = FindNode(*scene, "Body");
    ASSERT_TRUE(body && body->GetMesh());
    KFbxMesh& mesh = *body->GetMesh();
    ASSERT_EQ(mesh.GetDeformerCount(), 3);  // the skin and two clusters
    // Index 2 is expected to be the tip cluster, after the skin and root's cluster.
    KFbxDeformer* tip = mesh.GetDeformer(2);
    ASSERT_EQ(tip->GetKind(), KFbxDeformer::eCLUSTER);
    EXPECT_EQ(tip->GetLink(), FindNode(*scene, "Tip"));
    ASSERT_EQ(tip->GetControlPointIndicesCount(), 2);
    EXPECT_EQ(tip->GetControlPointIndices()[0], 2);
    EXPECT_DOUBLE_EQ(tip->GetControlPointWeights()[0], 0.75);
    EXPECT_EQ(tip->GetControlPointIndices()[1], 3);
    // The link transform is the inverse of the inverse bind matrix.
    EXPECT_DOUBLE_EQ(tip->GetMatrix(KFbxDeformer::eTRANSFORM_LINK).GetTranslation()[1], 1.0);
    ASSERT_EQ(scene->GetPoseCount(), 1);
    EXPECT_GE(scene->GetPose(0)->Find(FindNode(*scene, "Tip")), 0);
    // A node with type="JOINT" is expected to carry a skeleton attribute.
    EXPECT_TRUE(FindNode(*scene, "Root")->GetSkeleton());
}

TEST_F(ColladaReaderTest, AnimationBecomesATakeWithItsInterpolation) {
    // Every vertex is weighted 1 on root, so skin reading succeeds and the test depends only on
    // the animation.
    ASSERT_TRUE(Read("anim.dae", SkinnedDocument("<vcount>1 1 1 1</vcount><v>0 0 0 0 0 0 0 0</v>")))
        << error;
    ASSERT_EQ(scene->GetTakeInfoCount(), 1);
    EXPECT_STREQ(scene->GetTakeInfo(0)->mName.Buffer(), "Wave");
    KFbxNode* root = FindNode(*scene, "Root");
    scene->SetCurrentTake("Wave");
    // Curve component 2 of rotation is Z, the axis of the animated rotate.
    KFCurve* z = root->GetTransformCurve(KFbxNode::eRotation, 2);
    ASSERT_TRUE(z);
    ASSERT_EQ(z->KeyGetCount(), 3);
    EXPECT_FLOAT_EQ(z->KeyGetValue(1), 45.0f);
    // The middle key's STEP interpolation is expected as constant, and the first key's LINEAR as
    // linear.
    EXPECT_EQ(z->KeyGet(1).GetInterpolation(), KFCURVE_INTERPOLATION_CONSTANT);
    EXPECT_EQ(z->KeyGet(0).GetInterpolation(), KFCURVE_INTERPOLATION_LINEAR);
    // The third key's time of 1 in the document becomes 1 second.
    EXPECT_NEAR(z->KeyGetTime(2).GetSecondDouble(), 1.0, 1e-9);
}

TEST_F(ColladaReaderTest, HostileDocumentsEndInClearErrors) {
    const std::string square =
        "<library_geometries>" + Square("g", kGoodTriangles) + "</library_geometries>";
    // Defines entity a as "lol", then b through j as ten references to the previous entity each,
    // so &j; alone would expand to 10^9 copies.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE COLLADA [<!ENTITY a \"lol\">";
    for (int i = 1; i < 10; ++i) {
        std::string previous = "&" + std::string(1, char('a' + i - 1)) + ";";
        laughs += "<!ENTITY " + std::string(1, char('a' + i)) + " \"";
        for (int k = 0; k < 10; ++k) laughs += previous;
        laughs += "\">";
    }
    laughs += "]><COLLADA>&j;</COLLADA>";
    std::string deep = "<?xml version=\"1.0\"?><COLLADA>";
    // Three hundred open <x> elements exceed the reader's depth limit of 256; the document is
    // never closed, and only the depth is expected to be reported.
    for (int i = 0; i < 300; ++i) deep += "<x>";
    struct Case {
        const char* name;
        std::string text;
        const char* detail;
    } cases[] = {
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE COLLADA [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<COLLADA>&x;</COLLADA>",
         "document type declaration"},
        {"billion laughs", laughs, "document type declaration"},
        {"deep nesting", deep, "nested deeper than 256"},
        {"not XML", "COLLADA", "Not a COLLADA document we read"},
        {"other root", "<?xml version=\"1.0\"?><svg/>", "the root element is <svg>"},
        {"array count beyond its values",
         Document(Replaced(square, "count=\"12\"", "count=\"999999999\""), MeshNode()),
         "float_array count 999999999 does not match"},
        {"accessor beyond its array",
         Document(Replaced(square, "count=\"4\" stride=\"3\"", "count=\"9\" stride=\"3\""),
                  MeshNode()),
         "do not fit its 12 values"},
        {"triangle count beyond <p>",
         Document("<library_geometries>" + Square("g", Triangles("0 0 0 1 0 1 2 0 2", 1000000)) +
                      "</library_geometries>",
                  MeshNode()),
         "fewer indices than its 1000000 polygons"},
        {"index beyond its source",
         Document("<library_geometries>" + Square("g", Triangles("0 0 0 1 0 1 7 0 2", 1)) +
                      "</library_geometries>",
                  MeshNode()),
         "index 7 is outside its source of 4 items"},
        {"bad geometry reference", Document(square, MeshNode("missing")),
         "refers to \"#missing\", which is no <geometry>"},
        {"instance_node cycle",
         Document("<library_nodes><node id=\"loop\"><instance_node url=\"#loop\"/></node>"
                  "</library_nodes>",
                  "<node id=\"n\"><instance_node url=\"#loop\"/></node>"),
         "nested deeper than 128"},
        {"skin weights beyond the mesh",
         SkinnedDocument("<vcount>1 1 1 1</vcount><v>0 0 0 0 0 0 5 0</v>"),
         "an influence on vertex 3 is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KFbxScene* s = manager.CreateKFbxScene();
        std::string detail;
        // Each case reads into a new scene with its own detail string, so one failure cannot
        // affect the next case or the fixture.
        EXPECT_FALSE(ImportFile(manager, *s, WriteColladaText("hostile.dae", c.text), &detail));
        EXPECT_NE(detail.find(c.detail), std::string::npos) << detail;
    }
}

TEST_F(ColladaReaderTest, CancelEndsTheRead) {
    std::string path = WriteColladaText(
        "cancel.dae",
        Document("<library_geometries>" + Square("g", kGoodTriangles) + "</library_geometries>",
                 MeshNode()));
    // Uses the reader directly, not ImportFile, so its error object can be inspected after the
    // cancelled Read.
    KFbxReaderCollada reader(manager);
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    // The read options are only fetched after FileOpen succeeds, and are then passed back to Read.
    KStreamOptions* options = reader.GetReadOptions();
    ASSERT_TRUE(options);
    KProgress::Get().Begin(0);
    KProgress::Get().Cancel();
    // Begin clears a cancellation: cancel from the display as the read runs.
    KProgress::Get().SetDisplay([](void*, const KProgress::State&) { KProgress::Get().Cancel(); },
                                nullptr);
    EXPECT_FALSE(reader.Read(*scene, options));
    // Clears the callback so later progress reports in the same process are not cancelled.
    KProgress::Get().SetDisplay(nullptr, nullptr);
    // A cancelled read must fail with exactly this detail, not a parse error.
    EXPECT_STREQ(reader.GetError().GetLastErrorDetail(), "Operation canceled");
}

}  // namespace
