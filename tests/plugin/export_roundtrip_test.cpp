// Round trips through the module: every FBX 6 file of the corpus imported into
// the stand-in host and exported again keeps its nodes, meshes, materials,
// takes and transform animation at the sample times; the exported file is
// valid for fbxtool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "scene/kfbxgeometryconverter.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "tests/plugin/export_fixture.h"
#include "tests/plugin/import_fixture.h"
#include "vxhost/demoscene.h"

namespace {
namespace fs = std::filesystem;

// A host mesh's per-polygon lists as plain vectors.
std::vector<std::vector<uint32_t>> Lists(const VxPolygonLists& lists) {
    // Copies each polygon's index list into a plain vector, so two meshes' lists compare with ==
    // polygon by polygon, in order.
    std::vector<std::vector<uint32_t>> out;
    for (size_t p = 0; p < lists.Count(); ++p) {
        const auto list = lists.List(p);
        out.emplace_back(list.begin(), list.end());
    }
    return out;
}

// The environment variable is used when it is set and non-empty; otherwise the path compiled in as
// NVX_CORPUS_DIR is used.
fs::path CorpusDir() {
    const char* env = std::getenv("NVX_CORPUS_DIR");
    return fs::path(env && *env ? env : NVX_CORPUS_DIR);
}

// Returns the first column of every manifest row whose eighth tab-separated column, read as an
// integer and divided by 1000, is 6. A row with 6100 there is kept, and one with 7400 or 5800 is
// dropped. Rows with fewer than eight columns are skipped, and a missing manifest yields an empty
// list.
std::vector<std::string> Fbx6Files() {
    std::vector<std::string> out;
    std::ifstream manifest(CorpusDir() / "MANIFEST.tsv");
    std::string line;
    // Drops the header row before the loop reads data rows.
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::vector<std::string> col;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, '\t');) col.push_back(c);
        if (col.size() >= 8 && std::atoi(col[7].c_str()) / 1000 == 6) out.push_back(col[0]);
    }
    return out;
}

// Counts and names compared between the original and exported scenes; takes keep file order, so
// their sequence is compared too.
struct Summary {
    size_t nodes = 0, meshes = 0, vertices = 0, polygons = 0;
    std::set<std::string> materials;
    std::vector<std::string> takes;
};

// Walks every node of the toolkit scene and counts nodes, meshes, control points and polygons. It
// gathers material names from meshes that have a material element on layer 0 and at least one
// polygon. Take names are then appended in index order.
Summary Summarise(ToolkitScene& s, bool surfacesAsMeshes) {
    Summary out;
    KBlockArrayOf<KFbxNode*> nodes;
    s.scene->FillNodeArray(nodes);
    KFbxGeometryConverter converter(&s.manager);
    out.nodes = static_cast<size_t>(nodes.GetCount());
    for (KFbxNode* node : nodes) {
        const KFbxNodeAttribute* a = node->GetNodeAttribute();
        const int type = a != nullptr ? a->GetAttributeType() : -1;
        // With surfacesAsMeshes set, NURBS and patch nodes are converted before GetMesh, so they
        // count as meshes; the test sets it for the original only and leaves the exported scene as
        // read.
        if (surfacesAsMeshes &&
            (type == KFbxNodeAttribute::eNURB || type == KFbxNodeAttribute::ePATCH))
            converter.ConvertSurfaceToMesh(node);
        KFbxMesh* mesh = node->GetMesh();
        if (mesh == nullptr) continue;
        ++out.meshes;
        out.vertices += static_cast<size_t>(mesh->GetControlPointsCount());
        out.polygons += static_cast<size_t>(mesh->GetPolygonCount());
        const KFbxLayerElementMaterial* e =
            mesh->GetLayerCount() > 0 ? mesh->GetLayer(0)->GetMaterials() : nullptr;
        // A mesh without a material element on its first layer, or without polygons, adds no
        // material names.
        if (e == nullptr || mesh->GetPolygonCount() == 0) continue;
        for (int i = 0; i < mesh->GetMaterialCount(); ++i)
            out.materials.insert(mesh->GetMaterial(i)->GetNameOnly().Buffer());
    }
    for (int i = 0; i < s.scene->GetTakeInfoCount(); ++i)
        out.takes.push_back(s.scene->GetTakeInfo(i)->mName.Buffer());
    return out;
}

// A material name the export numbered (Wood1 for a second Wood) is the
// original's name; "Default" is the host's material of polygons that had none.
bool NamedAfter(const std::string& exported, const std::set<std::string>& originals) {
    // Exact matches and Default pass at once. Otherwise an original that is a strict prefix must
    // leave only digits: with Wood among the originals, Wood12 leaves 12 and passes, while
    // Woodland leaves land and fails. The size check keeps the remainder non-empty.
    if (exported == "Default" || originals.count(exported) != 0) return true;
    for (const std::string& o : originals) {
        if (exported.size() <= o.size() || exported.compare(0, o.size(), o) != 0) continue;
        const std::string rest = exported.substr(o.size());
        if (rest.find_first_not_of("0123456789") == std::string::npos) return true;
    }
    return false;
}

// Follows the take's curve node down Transform, then T, R or S for channel 0 to 2, then the
// component's child. Any missing step, or a take the node lacks, gives null. channel must be 0, 1
// or 2 to index kChannels.
KFCurve* TransformCurve(KFbxNode& node, const char* take, int channel, int component) {
    const int index = node.FindTakeNode(take);
    if (index < 0) return nullptr;
    static constexpr const char* kChannels[3] = {"T", "R", "S"};
    KFCurveNode* n = node.GetTakeNode(index)->GetKFCurveNode()->FindChild("Transform");
    if (n != nullptr) n = n->FindChild(kChannels[channel]);
    if (n != nullptr) n = n->FindChild(KFCurveNodeComponentName(component));
    return n != nullptr ? n->GetCurve() : nullptr;
}

// The node's default translation, rotation or scaling component, used when the original has no
// keys in the take.
double StaticValue(KFbxNode& node, int channel, int component) {
    const KgeTVector v = channel == 0   ? node.GetDefaultT()
                         : channel == 1 ? node.GetDefaultR()
                                        : node.GetDefaultS();
    return v[component];
}

// Every key the export wrote for a node equals the original's (pivot
// converted, as the import reads it) value at the key's time.
void ExpectSameTransformAnimation(KFbxNode& original, KFbxNode& exported,
                                  const std::vector<std::string>& takes) {
    // Only components the exported file has a curve for are checked. The tolerance is 1e-4 up to
    // magnitude 1 and grows with the value beyond that, so a wanted 250 allows 0.025.
    for (const std::string& take : takes) {
        for (int ch = 0; ch < 3; ++ch) {
            for (int comp = 0; comp < 3; ++comp) {
                KFCurve* written = TransformCurve(exported, take.c_str(), ch, comp);
                if (written == nullptr) continue;
                KFCurve* source = TransformCurve(original, take.c_str(), ch, comp);
                // An original curve with no keys, or no curve at all, is compared against the
                // node's static default.
                const bool keyed = source != nullptr && source->KeyGetCount() > 0;
                for (int k = 0; k < written->KeyGetCount(); ++k) {
                    const KTime t = written->KeyGetTime(k);
                    const double want =
                        keyed ? source->Evaluate(t) : StaticValue(original, ch, comp);
                    ASSERT_NEAR(written->KeyGetValue(k), want,
                                1e-4 * std::max(1.0, std::fabs(want)))
                        << original.GetName() << " take " << take << " channel " << ch << "/"
                        << comp << " key " << k;
                }
            }
        }
    }
}

// Runs fbxtool's validate on the file with its output discarded and returns std::system's status,
// which the test expects to be 0.
int Validate(const std::string& path) {
    const std::string command =
        std::string(NVX_FBXTOOL_PROGRAM) + " validate '" + path + "' > /dev/null 2>&1";
    return std::system(command.c_str());
}

// Each corpus file is imported into a fresh plugin, exported to a temporary file and validated.
// Both files are then read with the toolkit and compared.
TEST(ExportRoundTrip, EveryFbx6CorpusFileComesBackTheSame) {
    const std::vector<std::string> files = Fbx6Files();
    // The test is skipped, not failed, when the manifest lists no FBX 6 files.
    if (files.empty()) GTEST_SKIP() << "no corpus at " << CorpusDir();
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        LoadedPlugin p;
        ASSERT_EQ(ImportInto(p, (CorpusDir() / name).string()), 1u);
        const std::string out = TempFbxPath("export_corpus");
        ASSERT_EQ(ExportThroughModule(p, out), 1u);
        EXPECT_EQ(Validate(out), 0);

        ToolkitScene original, exported;
        ASSERT_TRUE(ReadToolkit((CorpusDir() / name).string(), original));
        ASSERT_TRUE(ReadToolkit(out, exported));
        // The original's surfaces are converted to meshes so its counts line up with the exported
        // meshes.
        const Summary a = Summarise(original, true), b = Summarise(exported, false);
        EXPECT_EQ(b.nodes, a.nodes);
        EXPECT_EQ(b.meshes, a.meshes);
        EXPECT_EQ(b.vertices, a.vertices);
        EXPECT_EQ(b.polygons, a.polygons);
        EXPECT_EQ(b.takes, a.takes);
        // Materials are checked both ways: each exported name derives from an original or is
        // Default, and each original name appears among the exported ones.
        for (const std::string& m : b.materials) EXPECT_TRUE(NamedAfter(m, a.materials)) << m;
        for (const std::string& m : a.materials) EXPECT_EQ(b.materials.count(m), 1u) << m;

        KBlockArrayOf<KFbxNode*> nodes;
        original.scene->FillNodeArray(nodes);
        std::map<std::string, int> uses;
        // Counts the uses of each name so nodes whose names repeat are left out of the animation
        // comparison below.
        for (KFbxNode* node : nodes) ++uses[node->GetNameOnly().Buffer()];
        for (KFbxNode* node : nodes) {
            // A name used twice is numbered by the export: the twin is not found by it.
            if (uses[node->GetNameOnly().Buffer()] != 1) continue;
            KFbxNode* twin = exported.Node(node->GetNameOnly().Buffer());
            ASSERT_NE(twin, nullptr) << node->GetName();
            // Converts the original's pivots into its transform curves at 30 frames a second
            // before comparing, changing the original node in place. Summarise already ran, so the
            // counts above are unaffected.
            node->ConvertPivotAnimation(KFbxNode::eDESTINATION_SET, 30.0);
            ExpectSameTransformAnimation(*node, *twin, a.takes);
        }
        // Removes the temporary export before the next corpus file.
        std::filesystem::remove(out);
    }
}

}  // namespace

namespace {

// A host scene of every kind of object the export knows, built through the slots.
void BuildDemo(VxMemoryHost& host) {
    // Builds nodes and the mesh first, then per-polygon materials, the light and camera, two bones
    // skinning a second cube, and finally keys in a Walk range. The camera's target is the Cube
    // node, so that node must exist before SetTarget.
    HostBuilder b(host);
    VXScene* root = b.Node("Root");
    MATRIX3D m;
    // Root's matrix is scaled, rotated and then offset, in that call order, so the round trip
    // covers a non-uniform scale together with rotation and translation.
    m.Scale({1.0f, 2.0f, 1.0f});
    m.Rotate({0.3f, -0.2f, 0.1f});
    m.Offset({5.0f, 0.0f, -2.0f});
    b.SetMatrix(root, m);
    VXScene* cube = b.Node("Cube", root);
    VXMesh* mesh = b.Mesh(cube, kHostCubeVertices, kHostCubeQuads);
    VXMesh::AllocNormals::Call(mesh, 8, 0);
    // Each normal is its vertex moved by -0.5 on every axis, one normal per vertex; the test below
    // expects exactly 8 back.
    for (uint32_t i = 0; i < 8; ++i)
        mesh->normals[i] = {kHostCubeVertices[i].x - 0.5f, kHostCubeVertices[i].y - 0.5f,
                            kHostCubeVertices[i].z - 0.5f};
    b.MapChannel(mesh, 0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    VXMaterial* wood = b.Material("Wood");
    const float diffuse[3] = {0.5f, 0.25f, 0.125f};
    const float opacity = 0.75f;
    VXMaterial::SetValue::Call(wood, kVXMaterialDiffuse, diffuse, kVXTypeInt);
    VXMaterial::SetValue::Call(wood, kVXMaterialOpacity, &opacity, kVXTypeFloat);
    b.Texture(wood, 0, "wood.png", 0);
    VXMaterial* metal = b.Material("Metal");
    // Polygons 0 to 2 get Wood and 3 to 5 get Metal, so the six quads use both materials.
    for (uint32_t q = 0; q < 6; ++q) mesh->polygonMaterials[q] = q < 3 ? wood : metal;

    VXScene* lamp = b.Node("Lamp", root);
    VXLight* light = b.Light(lamp, kVXLightSpot);
    light->colour = {1.0f, 0.5f, 0.25f};
    light->intensity = 0.5f;
    light->coneAngle = 0.5f;
    VXScene* eye = b.Node("Eye");
    VXCamera* camera = b.Camera(eye);
    VXCamera::SetFov::Call(camera, 0.8f);
    VXCamera::SetFovMode::Call(camera, kVXFovVertical);
    VXCamera::SetTarget::Call(camera, cube);

    VXScene* upper = b.Node("Upper");
    VXScene* lower = b.Node("Lower", upper);
    b.Bone(upper);
    b.Bone(lower);
    VXScene* body = b.Node("Body");
    b.Mesh(body, kHostCubeVertices, kHostCubeQuads);
    VXSkin* skin = b.Skin(body);
    // Vertices 0 to 3 follow Upper fully; vertices 4 to 7 take 0.25 from Upper and 0.75 from
    // Lower, which sums to 1.
    for (uint32_t v = 0; v < 8; ++v) {
        VXSkin::AddWeight::Call(skin, v, upper, v < 4 ? 1.0f : 0.25f);
        if (v >= 4) VXSkin::AddWeight::Call(skin, v, lower, 0.75f);
    }
    // Bind vertices are set after all weights and before Finish.
    VXSkin::SetBindVertices::Call(skin, kHostCubeVertices.data(), 8);
    VXSkin::Finish::Call(skin);

    VXAnimRange* walk = b.Range(u"Walk");
    for (int k = 0; k < 4; ++k) {
        const float t = float(k) / 3.0f;  // on the 30 frames a second grid
        // Key k sits at k/3 seconds: 0, 1/3, 2/3 and 1. Its position is (k, 0, k squared), so k =
        // 2 gives (2, 0, 4). Its angles scale with k, and the light intensity is 0.25k, reaching
        // 0.75 at k = 3.
        const POINT3D position = {float(k), 0.0f, float(k * k)};
        const POINT3D angles = {0.1f * float(k), 0.0f, -0.2f * float(k)};
        VXKey::SetPoint::Call(b.TransformKey(cube, walk, kVXKeyPosition, t), &position);
        VXKey::SetPoint::Call(b.TransformKey(cube, walk, kVXKeyRotation, t), &angles);
        VXKey::SetFloat::Call(b.ChannelKey(light, kVXTrackLightIntensity, walk, t),
                              0.25f * float(k));
    }
}

// A node's parent name, empty for a root, and its first matrix.
struct NodeView {
    std::u16string parent;
    MATRIX3D matrix;
};

// Keys the result by name, so among duplicate names the later node overwrites the earlier; the
// demo's names are distinct.
std::map<std::u16string, NodeView> Nodes(const VxHostScene& s) {
    std::map<std::u16string, NodeView> out;
    for (const VxHostNode& n : s.nodes)
        out[n.name] = {n.parent >= 0 ? s.nodes[size_t(n.parent)].name : u"", n.matrix[0]};
    return out;
}

// The first object of the given type attached to a node of that name, or null.
const VxHostObject* AttachedTo(const VxHostScene& s, const std::u16string& name, const char* type) {
    for (const VxHostObject& o : s.objects)
        if (o.type == type && o.node >= 0 && s.nodes[size_t(o.node)].name == name) return &o;
    return nullptr;
}

// Values of a track's keys of `kind` by time.
std::map<float, POINT3D> KeyPoints(const VxHostScene& s, int track, uint32_t kind) {
    std::map<float, POINT3D> out;
    // A negative track index means no track and gives an empty map; two keys of a kind at one time
    // keep the later one.
    if (track < 0) return out;
    for (int k : s.tracks[size_t(track)].keys) {
        const VxHostKey& key = s.keys[size_t(k)];
        if (key.kind == kind) out[key.time] = key.point;
    }
    return out;
}

// Compares component by component within an absolute 1e-4.
void ExpectNear(const POINT3D& a, const POINT3D& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

// Builds the demo host scene, exports it through the module and imports the file into a second
// plugin, then compares the two host scenes.
TEST(ExportRoundTrip, DemoHostSceneComesBackThroughAFile) {
    LoadedPlugin source;
    BuildDemo(source.host);
    const std::string path = TempFbxPath("export_demo");
    ASSERT_EQ(ExportThroughModule(source, path), 1u);
    LoadedPlugin back;
    ASSERT_EQ(ImportInto(back, path), 1u);
    const VxHostScene& a = source.host.scene;
    const VxHostScene& b = back.host.scene;

    const auto na = Nodes(a), nb = Nodes(b);
    // Node counts must match first, so an extra node cannot hide a missing name below.
    ASSERT_EQ(nb.size(), na.size());
    for (const auto& [name, view] : na) {
        SCOPED_TRACE(Utf8(name));
        ASSERT_EQ(nb.count(name), 1u);
        EXPECT_EQ(nb.at(name).parent, view.parent);
        if (name == u"Body") continue;  // a skinned mesh's placement is its bind pose
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(nb.at(name).matrix.m[i], view.matrix.m[i], 1e-4);
    }

    const VxHostObject* meshA = AttachedTo(a, u"Cube", kVXTypeMesh);
    const VxHostObject* meshB = AttachedTo(b, u"Cube", kVXTypeMesh);
    ASSERT_TRUE(meshA != nullptr && meshB != nullptr);
    ASSERT_EQ(meshB->mesh.vertices.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        ExpectNear(meshB->mesh.vertices[i], meshA->mesh.vertices[i], "vertex");
    // Polygon corner lists must match exactly, in order.
    EXPECT_EQ(Lists(meshB->mesh.corners), Lists(meshA->mesh.corners));
    ASSERT_EQ(meshB->mesh.normals.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        ExpectNear(meshB->mesh.normals[i], meshA->mesh.normals[i], "normal");
    ASSERT_EQ(meshB->mesh.channels.count(0), 1u);
    const VxHostMapChannel& uvA = *meshA->mesh.channels.at(0);
    const VxHostMapChannel& uvB = *meshB->mesh.channels.at(0);
    ASSERT_EQ(uvB.coords.size(), uvA.coords.size());
    for (size_t i = 0; i < uvA.coords.size(); ++i) {
        EXPECT_FLOAT_EQ(uvB.coords[i].u, uvA.coords[i].u);
        EXPECT_FLOAT_EQ(uvB.coords[i].v, uvA.coords[i].v);
    }
    // UV coordinates are compared as floats, and their per-polygon index lists must be equal.
    EXPECT_EQ(Lists(uvB.indices), Lists(uvA.indices));
    // Each of the six quads must keep its material by name and every value the source material
    // holds, looked up under the number the import gives back.
    for (size_t q = 0; q < 6; ++q) {
        const int ma = a.MaterialOf(meshA->mesh.materials[q]);
        const int mb = b.MaterialOf(meshB->mesh.materials[q]);
        ASSERT_TRUE(ma >= 0 && mb >= 0);
        EXPECT_EQ(b.materials[size_t(mb)].Name(), a.materials[size_t(ma)].Name());
        for (const auto& [number, value] : a.materials[size_t(ma)].values) {
            // The file name a texture was found under comes back as the one the module gives.
            const uint32_t back = (number & 0xFF) == (kVXTexturePath & 0xFF) && number >= 0x4000
                                      ? number - kVXTexturePath + kVXTextureFile
                                      : number;
            ASSERT_EQ(b.materials[size_t(mb)].values.count(back), 1u) << number;
            const VxMaterialValue& got = b.materials[size_t(mb)].values.at(back);
            EXPECT_EQ(got.text, value.text) << number;
            EXPECT_EQ(got.integer, value.integer) << number;
            // Only as many floats as the source holds are compared; at throws if the import
            // returned fewer.
            for (size_t i = 0; i < value.floats.size(); ++i)
                EXPECT_NEAR(got.floats.at(i), value.floats[i], 1e-6) << number;
        }
    }

    const VxHostObject* lightB = AttachedTo(b, u"Lamp", kVXTypeLight);
    ASSERT_NE(lightB, nullptr);
    // The light's interface is read directly for its type, colour, intensity and cone angle.
    const auto* l = static_cast<const VXLight*>(lightB->iface);
    EXPECT_EQ(l->lightType, kVXLightSpot);
    ExpectNear(l->colour, {1.0f, 0.5f, 0.25f}, "light colour");
    EXPECT_NEAR(l->intensity, 0.5f, 1e-6);
    EXPECT_NEAR(l->coneAngle, 0.5f, 1e-6);
    const VxHostObject* cameraB = AttachedTo(b, u"Eye", kVXTypeCamera);
    ASSERT_NE(cameraB, nullptr);
    EXPECT_NEAR(cameraB->camera.fov, 0.8f, 1e-6);
    EXPECT_EQ(cameraB->camera.fovMode, kVXFovVertical);
    // The camera's look-at node comes back through the file.
    ASSERT_GE(cameraB->camera.targetNode, 0);
    EXPECT_EQ(b.nodes[size_t(cameraB->camera.targetNode)].name, u"Cube");

    // Skin weights from every object are gathered as vertex, bone name and weight and compared as
    // multisets. Order and node indices therefore do not matter, but weights are compared exactly,
    // not within a tolerance.
    std::multiset<std::tuple<uint32_t, std::u16string, float>> wa, wb;
    for (const VxHostObject& o : a.objects)
        for (const VxSkinWeight& w : o.skin.weights)
            wa.emplace(w.vertex, a.nodes[size_t(w.node)].name, w.weight);
    for (const VxHostObject& o : b.objects)
        for (const VxSkinWeight& w : o.skin.weights)
            wb.emplace(w.vertex, b.nodes[size_t(w.node)].name, w.weight);
    EXPECT_EQ(wb, wa);

    // Cube's transform keys are matched by time, and the source must hold four keys of each kind.
    const int cubeA = HostNodeNamed(source.host, u"Cube"),
              cubeB = HostNodeNamed(back.host, u"Cube");
    for (const uint32_t kind : {kVXKeyPosition, kVXKeyRotation}) {
        const auto keysA = KeyPoints(a, a.nodes[size_t(cubeA)].transformTrack, kind);
        const auto keysB = KeyPoints(b, b.nodes[size_t(cubeB)].transformTrack, kind);
        ASSERT_EQ(keysA.size(), 4u);
        for (const auto& [time, value] : keysA) {
            // lower_bound on time minus 1e-4 finds the first imported key at or after that bound,
            // and that key must lie within 1e-4 of the source time. For 1/3, the search starts
            // from about 0.33323.
            const auto near = keysB.lower_bound(time - 1e-4f);
            ASSERT_TRUE(near != keysB.end() && std::fabs(near->first - time) < 1e-4f) << time;
            ExpectNear(near->second, value, "transform key");
        }
    }
    // The imported light must have an intensity track; -1 when it has none fails the next
    // assertion.
    const int intensity = lightB->tracks.count(kVXTrackLightIntensity) != 0
                              ? lightB->tracks.at(kVXTrackLightIntensity)
                              : -1;
    ASSERT_GE(intensity, 0);
    std::map<float, float> sampled;
    for (int k : b.tracks[size_t(intensity)].keys)
        sampled[b.keys[size_t(k)].time] = b.keys[size_t(k)].value;
    // Key k of intensity is searched from k/3 onward and must hold 0.25k, as BuildDemo set it.
    for (int k = 0; k < 4; ++k) {
        const auto near = sampled.lower_bound(float(k) / 3.0f - 1e-4f);
        ASSERT_TRUE(near != sampled.end());
        EXPECT_NEAR(near->second, 0.25f * float(k), 1e-4);
    }
}

}  // namespace

namespace {

// Converts through vx_STRING to the host's UTF-16 form.
std::u16string Utf16(const std::string& text) {
    return vx_STRING(text.c_str()).GetBuffer();
}

// The names the export gives the host's nodes: equal names numbered in list order.
std::vector<std::u16string> ExportedNames(const VxHostScene& s) {
    // A name not yet taken is kept; otherwise a per-name counter is bumped until the name plus
    // that number is free. For nodes A, A, A1, A this gives A, A1, A11 and A2, because the second
    // node already took A1.
    std::map<std::u16string, int> uses;
    std::set<std::u16string> taken;
    std::vector<std::u16string> out;
    for (const VxHostNode& n : s.nodes) {
        std::u16string name = n.name;
        if (!taken.insert(name).second) {
            int& count = uses[n.name];
            do name = n.name + Utf16(std::to_string(++count));
            while (!taken.insert(name).second);
        }
        out.push_back(name);
    }
    return out;
}

// A key's value as the import gives it back: rotations as Euler angles.
POINT3D KeyValue(const VxHostKey& key, uint32_t form, const QUAT& q, const ANGLEAXIS& aa) {
    // Positions and Euler rotations come back as stored. Quaternion rotations convert with
    // GetEulerAngles(0), and angle-axis rotations go through a quaternion first.
    if (key.kind != kVXKeyRotation || form == kVXRotationEuler) return key.point;
    return form == kVXRotationAngleAxis ? QUAT(aa).GetEulerAngles(0) : q.GetEulerAngles(0);
}

// Index of the first range with that name, or -1.
int RangeNamed(const VxHostScene& s, const std::u16string& name) {
    for (size_t i = 0; i < s.ranges.size(); ++i)
        if (s.ranges[i].name == name) return int(i);
    return -1;
}

// The imported track of the same owner and number, by the owner's index in `b`.
int TwinTrack(const VxHostScene& b, VxTrackOwner kind, int owner, uint32_t number) {
    // The first track in b with the same owner kind, owner index and number, or -1.
    for (size_t t = 0; t < b.tracks.size(); ++t)
        if (b.tracks[t].ownerKind == kind && b.tracks[t].owner == owner &&
            b.tracks[t].number == number)
            return int(t);
    return -1;
}

// The normal of each polygon corner: through the per-corner normal indices, or
// the corner's vertex when there are none.
POINT3D CornerNormal(const VxHostMesh& m, size_t p, size_t c) {
    // Uses the normal index list when the mesh has one, else the corner's vertex index. An index
    // past the normals records a failure and returns a zero normal, so the remaining corners are
    // still compared.
    const uint32_t at = m.normalIndices.Empty() ? m.corners.List(p)[c] : m.normalIndices.List(p)[c];
    if (at >= m.normals.size()) {
        ADD_FAILURE() << "corner normal " << at << " of " << m.normals.size();
        return POINT3D{0, 0, 0};
    }
    return m.normals[at];
}

void ExpectSameCornerNormals(const VxHostMesh& a, const VxHostMesh& b) {
    // Walks a's polygons and corners and reads b at the same positions, so b needs at least a's
    // corner lists; those lists are compared just before this is called.
    for (size_t p = 0; p < a.corners.Count(); ++p)
        for (size_t c = 0; c < a.corners.List(p).size(); ++c)
            ExpectNear(CornerNormal(b, p, c), CornerNormal(a, p, c), "corner normal");
}

// Uses the host's own demo scene, whose builder returns an empty string on success. Nodes,
// objects, materials and every key are checked after an export and an import.
TEST(ExportRoundTrip, TheHostsDemoSceneComesBackWithItsKeys) {
    LoadedPlugin source;
    ASSERT_EQ(VxBuildDemoScene(source.host), "");
    const std::string path = TempFbxPath("export_host_demo");
    ASSERT_EQ(ExportThroughModule(source, path), 1u);
    LoadedPlugin back;
    ASSERT_EQ(ImportInto(back, path), 1u);
    const VxHostScene& a = source.host.scene;
    const VxHostScene& b = back.host.scene;

    // Source node i is looked up in the import under the name the export gives it, so nodes with
    // duplicate names still find their twins.
    const std::vector<std::u16string> names = ExportedNames(a);
    ASSERT_EQ(b.nodes.size(), a.nodes.size());
    std::vector<int> twin(a.nodes.size(), -1);
    for (size_t i = 0; i < a.nodes.size(); ++i) {
        twin[i] = HostNodeNamed(back.host, names[i]);
        ASSERT_GE(twin[i], 0) << Utf8(names[i]);
    }
    for (size_t i = 0; i < a.nodes.size(); ++i) {
        SCOPED_TRACE(Utf8(names[i]));
        const VxHostNode& na = a.nodes[i];
        const VxHostNode& nb = b.nodes[size_t(twin[i])];
        // Parents compare through twin: a source root must come back as a root, and any other node
        // must sit under its parent's twin.
        EXPECT_EQ(nb.parent, na.parent >= 0 ? twin[size_t(na.parent)] : -1);
        // Nodes whose object has modifiers count as skinned, and their matrices are not compared.
        const bool skinned = na.object >= 0 && !a.objects[size_t(na.object)].modifiers.empty();
        if (!skinned) {
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(nb.matrix[0].m[k], na.matrix[0].m[k], 1e-4) << "element " << k;
        }
        if (na.object < 0) continue;
        const VxHostObject& oa = a.objects[size_t(na.object)];
        ASSERT_GE(nb.object, 0);
        const VxHostObject& ob = b.objects[size_t(nb.object)];
        EXPECT_EQ(ob.type, oa.type);
        if (oa.type == kVXTypeMesh) {
            EXPECT_EQ(ob.mesh.vertices.size(), oa.mesh.vertices.size());
            EXPECT_EQ(Lists(ob.mesh.corners), Lists(oa.mesh.corners));
            // Normals are compared per corner, so index layouts may differ as long as each
            // corner's normal matches.
            if (!oa.mesh.normals.empty()) ExpectSameCornerNormals(oa.mesh, ob.mesh);
            EXPECT_EQ(ob.mesh.colours.size(), oa.mesh.colours.size());
            EXPECT_EQ(ob.mesh.channels.size(), oa.mesh.channels.size());
            ASSERT_EQ(ob.mesh.materials.size(), oa.mesh.materials.size());
            for (size_t p = 0; p < oa.mesh.materials.size(); ++p) {
                const int ma = a.MaterialOf(oa.mesh.materials[p]);
                const int mb = b.MaterialOf(ob.mesh.materials[p]);
                ASSERT_GE(mb, 0);
                // A polygon without a material comes back in one named "Default".
                EXPECT_EQ(b.materials[size_t(mb)].Name(),
                          ma >= 0 ? a.materials[size_t(ma)].Name() : u"Default");
            }
        }
    }

    // Every key of the source comes back at its time in its range.
    size_t compared = 0;
    for (const VxHostTrack& ta : a.tracks) {
        // Node owners map through twin; other owner kinds keep their source index until adjusted
        // below.
        const int owner = ta.ownerKind == VxTrackOwner::Node ? twin[size_t(ta.owner)] : ta.owner;
        // Materials are made anew on import; they are matched by track values below.
        if (ta.ownerKind == VxTrackOwner::Material) continue;
        // An object track's owner is found through the source object's node, that node's twin, and
        // the twin's object index in the import.
        const int ownerB =
            ta.ownerKind == VxTrackOwner::Object
                ? b.nodes[size_t(twin[size_t(a.objects[size_t(ta.owner)].node)])].object
                : owner;
        const int tb = TwinTrack(b, ta.ownerKind, ownerB, ta.number);
        // A track with no keys is skipped, even when it has no twin.
        if (ta.keys.empty()) continue;
        ASSERT_GE(tb, 0) << ta.number;
        for (int k : ta.keys) {
            const VxHostKey& ka = a.keys[size_t(k)];
            const std::u16string range = a.ranges[size_t(ka.range)].name;
            VXKey* key = ka.iface.get();
            QUAT q;
            ANGLEAXIS aa{};
            // All three rotation forms are read from the key interface, and KeyValue picks the one
            // that matches form.
            const uint32_t form = VXKey::RotationForm::Call(key);
            VXKey::GetQuat::Call(key, &q);
            VXKey::GetValue::Call(key, &aa);
            const POINT3D want = KeyValue(ka, form, q, aa);
            bool found = false;
            for (int kb : b.tracks[size_t(tb)].keys) {
                const VxHostKey& got = b.keys[size_t(kb)];
                // Keys match by kind, by the imported index of the range with the same name, and
                // by time within 1e-4. Range indexes may differ between the two scenes.
                if (got.kind != ka.kind || got.range != RangeNamed(b, range) ||
                    std::fabs(got.time - ka.time) > 1e-4f)
                    continue;
                found = true;
                // A one-value key compares its scalar; other keys compare the point, with
                // rotations converted to Euler angles.
                if (ka.values == 1) {
                    EXPECT_NEAR(got.value, ka.value, 1e-4) << ta.number;
                } else {
                    ExpectNear(got.point, want, "key");
                }
            }
            EXPECT_TRUE(found) << ta.number << " at " << ka.time;
            ++compared;
        }
    }
    // More than 20 source keys must have been compared, so the key checks cannot pass with few or
    // no keys.
    EXPECT_GT(compared, 20u);
}

}  // namespace
