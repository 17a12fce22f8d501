// The 3DS reader and writer: round trips of the bundled sample scene and of
// corpus scenes (nodes, hierarchy, triangles in world space, UVs, materials,
// textures, cameras, lights and the take at its key times), an independent
// reader's counts of what we write, files written by another program, the
// writer's cuts and reports, and hostile files ending in clear errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "animation/kfcurve.h"
#include "assimp_info.h"
#include "base/kprogress.h"
#include "io/kfbxexporter.h"
#include "io/kfbxformats.h"
#include "io/kfbximporter.h"
#include "io/kfbxreader3ds.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxlayerelementresolve.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnodelocal.h"
#include "scene/kfbxnull.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxtexture.h"

namespace fs = std::filesystem;

namespace {

// Builds the path of a file a test writes and reads back: gtest's temporary directory with the
// name appended as is, so each test that reuses a name overwrites the earlier file.
std::string Temp(const std::string& name) {
    return testing::TempDir() + name;
}

// Reads a file through the importer (format by extension unless given).
KFbxScene* Import(KFbxSdkManager& manager, const std::string& path, std::string* error = nullptr,
                  int format = -1) {
    // A format of -1 leaves the choice of reader to the file's extension, so every caller here
    // passes only paths ending in .fbx or .3ds.
    KFbxImporter importer(manager);
    KFbxScene* scene = manager.CreateKFbxScene();
    // The chain stops at the first step that fails, so the error detail read below belongs to that
    // step, whether it was choosing the format, opening the file or reading the scene.
    const bool ok = importer.SetFileFormat(format) && importer.Initialize(path.c_str()) &&
                    importer.Import(*scene);
    // Cleared on success so that a caller reusing one string across several imports never reads a
    // message left over from an earlier failure.
    if (error) *error = ok ? "" : importer.GetError().GetLastErrorDetail();
    // Callers test this pointer: it is non-null only when all three steps succeeded.
    return ok ? scene : nullptr;
}

// Writes a scene as 3DS through the exporter's row; the warnings it gave.
bool Export(KFbxSdkManager& manager, KFbxScene& scene, const std::string& path,
            std::string* warnings = nullptr) {
    KFbxExporter exporter(manager);
    // Fixed to the 3DS writer whatever the path's extension, so this helper cannot write any other
    // format.
    const bool ok = exporter.SetFileFormat(eKFbxWriter3ds) && exporter.Initialize(path.c_str()) &&
                    exporter.Export(scene);
    // Copied even when the export failed, so a caller can see what the writer reported up to the
    // failure.
    if (warnings) *warnings = exporter.GetWarnings();
    // The failure is recorded here with the exporter's detail, and the flag is also returned so
    // callers can ASSERT on it and stop the test.
    EXPECT_TRUE(ok) << exporter.GetError().GetLastErrorDetail();
    return ok;
}

// Nodes in the scene's own order. CompareScenes pairs original and read nodes by their position in
// this list, so a round trip must keep the node order.
std::vector<KFbxNode*> Nodes(KFbxScene& scene) {
    std::vector<KFbxNode*> nodes;
    for (int i = 0; i < scene.GetNodeCount(); ++i) nodes.push_back(scene.GetNode(i));
    return nodes;
}

std::string Name(const KFbxObject* object) {
    // Empty for null, so a missing parent, material or texture still prints and compares without a
    // crash.
    return object ? object->GetNameOnly().Buffer() : std::string();
}

// A name written within a length limit: the original itself, or its start
// (a number may end it to keep it unique).
void ExpectWrittenName(const std::string& original, const std::string& read, size_t limit) {
    // Checked first and always: however the name was cut, it never exceeds the format's limit.
    EXPECT_LE(read.size(), limit) << read;
    // A name that already fit and came back unchanged needs nothing more; a short name that came
    // back changed falls through to the prefix check.
    if (original.size() <= limit && original == read) return;
    // Trailing digits are stripped before the prefix test: "AVeryLong2" gives the stem
    // "AVeryLong", which "AVeryLongNodeName" starts with; "Box" read as "Box1" also passes, since
    // "Box" starts with "Box".
    std::string stem = read;
    while (!stem.empty() && isdigit(static_cast<unsigned char>(stem.back()))) stem.pop_back();
    EXPECT_EQ(original.rfind(stem, 0), 0u) << original << " written as " << read;
}

// A matrix built from m's quaternion alone, so the comparisons that use it look at orientation and
// not at the position held in m.
KgeMatrix44 RotationPart(const KgeMatrix44& m) {
    KgeMatrix44 r;
    r.SetRotation(m.GetQuaternion());
    return r;
}

void ExpectNear(const KgeTVector& a, const KgeTVector& b, double tolerance,
                const std::string& what) {
    // Only x, y and z are compared, with a tolerance that grows with the size of the expected
    // value: 1e-4 at a coordinate of 100 allows a difference of 0.0101, at 0 it allows 0.0001.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance * (1.0 + std::fabs(a[i]))) << what << " [" << i << "]";
}

// The material and the diffuse texture of each polygon.
template <class T, class Element, class Get>
std::vector<T*> PerPolygon(KFbxMesh& mesh, const Element* element, Get get) {
    // One slot per polygon, null where the element gives nothing, so a mesh without the element
    // yields a list of nulls of the right length.
    std::vector<T*> out(size_t(mesh.GetPolygonCount()), nullptr);
    if (!element) return out;
    const int mapping = element->GetMappingMode();
    const auto& index = element->GetIndexArray();
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        // Every mapping except all-same is taken as by polygon, so all polygons of an all-same
        // element read entry 0.
        const int item = mapping == KFbxLayerElement::eALL_SAME ? 0 : p;
        // In index reference mode an index array shorter than the polygon count gives -1 for the
        // rest instead of reading past its end; a negative value leaves the slot null.
        const int value = element->GetReferenceMode() == KFbxLayerElement::eDIRECT ? item
                          : item < index.GetCount()                                ? index[item]
                                                                                   : -1;
        if (value < 0) continue;
        const auto& direct = element->GetDirectArray();
        // With no direct array the value indexes the mesh's own material or texture list through
        // get, with no range check here; with one, a value past its end gives null.
        out[size_t(p)] = direct.IsEmpty()            ? get(value)
                         : value < direct.GetCount() ? direct[value]
                                                     : nullptr;
    }
    return out;
}

// What a mesh node shows once its polygons are fanned into triangles: each
// corner's world position and UV, and each triangle's material and texture.
struct Triangles {
    // Three entries per triangle, in the node's geometric space, in the order the fan produces
    // them.
    std::vector<KgeTVector> corners;
    // One pair per corner, parallel to corners; (0, 0) where a corner has no UV.
    std::vector<std::pair<double, double>> uvs;
    // One entry per polygon, not per triangle: Fan pushes it only with the first corner of a
    // polygon's first triangle, so on an all-triangle mesh the entries line up with the triangles.
    std::vector<KFbxMaterial*> materials;
    std::vector<KFbxTexture*> textures;
    size_t vertices = 0;  // distinct control point and UV pairs
};

// Fans every polygon of the node's mesh from its first corner and records the positions, UVs and
// per-polygon objects described by Triangles; the original and the read scene pass through the
// same code, so their results are compared entry by entry.
Triangles Fan(KFbxNode& node) {
    Triangles t;
    KFbxMesh& mesh = *node.GetMesh();
    // In the node's space, geometric transform included: the node's own
    // transform is compared at the take's key times.
    const KgeMatrix44 world = KgeMatrix44(node.GetGeometricTranslation(KFbxNode::eSOURCE_SET),
                                          node.GetGeometricRotation(KFbxNode::eSOURCE_SET),
                                          node.GetGeometricScaling(KFbxNode::eSOURCE_SET));
    // Only layer 0 is looked at: its UVs, materials and textures are the ones this comparison
    // covers.
    KFbxLayer* layer = mesh.GetLayer(0);
    KFbxArray<int> uv;
    const KFbxLayerElementUV* uvs = layer ? layer->GetUVs() : nullptr;
    // Resolves each polygon corner to an index into the UV direct array, addressed below by the
    // corner's polygon-vertex index k.
    if (uvs) KFbxResolveCorners(mesh, *uvs, uv);
    auto materials = PerPolygon<KFbxMaterial>(mesh, layer ? layer->GetMaterials() : nullptr,
                                              [&](int i) { return mesh.GetMaterial(i); });
    auto textures = PerPolygon<KFbxTexture>(mesh, layer ? layer->GetTextures() : nullptr,
                                            [&](int i) { return mesh.GetTexture(i); });
    // Each distinct (control point, UV) pair counts once; a point used with two different UVs
    // counts twice.
    std::set<std::pair<int, std::pair<double, double>>> distinct;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        const int start = mesh.GetPolygonVertexIndex(p), size = mesh.GetPolygonSize(p);
        // A polygon of size s gives s - 2 triangles, (start, start+c, start+c+1) for c from 1 to s
        // - 2: a quad gives (0,1,2) and (0,2,3), a triangle only (0,1,2), and a polygon of fewer
        // than three corners gives none.
        for (int c = 1; c + 1 < size; ++c)
            for (int k : {start, start + c, start + c + 1}) {
                // k is a polygon-vertex index, so this reads the control point that corner refers
                // to.
                const int point = mesh.GetPolygonVertices()[k];
                t.corners.push_back(world.TransformPoint(mesh.GetControlPoints()[point]));
                std::pair<double, double> value{0.0, 0.0};
                // A negative resolved index means the corner has no UV; it keeps (0, 0).
                if (uvs && uv[k] >= 0)
                    value = {uvs->GetDirectArray()[uv[k]][0], uvs->GetDirectArray()[uv[k]][1]};
                t.uvs.push_back(value);
                distinct.insert({point, value});
                // True once per polygon, at the first corner of its first triangle.
                if (c == 1 && k == start) {
                    t.materials.push_back(materials[size_t(p)]);
                    t.textures.push_back(textures[size_t(p)]);
                }
            }
    }
    // The number of vertices a format with one UV per vertex needs for this mesh; CompareMeshes
    // expects the read mesh to have exactly that many control points.
    t.vertices = distinct.size();
    return t;
}

void CompareMeshes(KFbxNode& original, KFbxNode& read) {
    // Both sides go through Fan, so positions are compared in each node's geometric space and the
    // node transforms are left to CompareAnimation.
    const Triangles a = Fan(original), b = Fan(read);
    // ASSERT rather than EXPECT: the loops below index both lists by the original's size and would
    // read past the end of a shorter read list.
    ASSERT_EQ(a.corners.size(), b.corners.size()) << Name(&original);
    // Every read polygon must be a triangle: three corners per polygon means the polygon count
    // times three equals the number of fanned corners.
    EXPECT_EQ(read.GetMesh()->GetPolygonCount() * 3, int(b.corners.size()));
    // One read control point per distinct pair of the original: a cube corner that three faces use
    // with three different UVs must come back as three points.
    EXPECT_EQ(read.GetMesh()->GetControlPointsCount(), int(a.vertices)) << Name(&original);
    for (size_t i = 0; i < a.corners.size(); ++i) {
        ExpectNear(a.corners[i], b.corners[i], 1e-4,
                   Name(&original) + " corner " + std::to_string(i));
        // UVs are compared with an absolute tolerance of 1e-5, unlike positions, whose tolerance
        // grows with the value.
        EXPECT_NEAR(a.uvs[i].first, b.uvs[i].first, 1e-5);
        EXPECT_NEAR(a.uvs[i].second, b.uvs[i].second, 1e-5);
    }
    // Walks the original's entries in order and checks the read entry at the same position; a null
    // must meet a null before any name or colour is looked at.
    for (size_t f = 0; f < a.materials.size(); ++f) {
        ASSERT_EQ(a.materials[f] == nullptr, b.materials[f] == nullptr) << "triangle " << f;
        if (a.materials[f]) {
            // Material names may be cut to 16 characters, node names to 10.
            ExpectWrittenName(Name(a.materials[f]), Name(b.materials[f]), 16);
            const KgeRGBVector da = a.materials[f]->GetDiffuse(), db = b.materials[f]->GetDiffuse();
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(da[i], db[i], 1e-6);
            EXPECT_NEAR(a.materials[f]->GetOpacity(), b.materials[f]->GetOpacity(), 1e-5);
        }
        ASSERT_EQ(a.textures[f] == nullptr, b.textures[f] == nullptr) << "triangle " << f;
        if (a.textures[f]) {
            // An 8.3 name that starts as the original's (before a "~n" that
            // keeps it apart from another file's).
            const fs::path file = a.textures[f]->GetFileName(), got = b.textures[f]->GetFileName();
            // got is the read texture's file name, only its stem and extension are checked.
            const std::string stem = got.stem().string();
            EXPECT_LE(stem.size(), 8u);
            // The extension as std::filesystem gives it includes the dot, so ".png" is at the
            // limit of four.
            EXPECT_LE(got.extension().string().size(), 4u);
            // Only the part before '~' must start the original's stem: "checkerboard_large.png"
            // written as "checkerb.png" gives "checkerb", and a stem like "checke~1" gives
            // "checke", both prefixes of "checkerboard_large".
            EXPECT_EQ(file.stem().string().rfind(stem.substr(0, stem.find('~')), 0), 0u)
                << file << " written as " << got;
        }
    }
}

// A node's local transform at a time, from its curves in the current take.
KgeMatrix44 LocalAt(KFbxNode& node, KTime time) {
    // Starts from the node's default translation, rotation and scaling; a component's curve
    // replaces its default only when it has keys, so an empty curve leaves the default in force.
    KgeTVector trs[3] = {node.GetDefaultT(true), node.GetDefaultR(true), node.GetDefaultS(true)};
    for (int ch = 0; ch < 3; ++ch)
        for (int c = 0; c < 3; ++c)
            if (KFCurve* curve = node.GetTransformCurve(KFbxNode::EChannel(ch), c);
                curve && curve->KeyGetCount() > 0)
                trs[ch][c] = curve->Evaluate(time);
    // All pivot vectors of the source set go to KFbxComputeLocal together with the rotation order
    // and the pivot and rotation flags, so offsets and pivots shape the result as they do for the
    // node.
    KgeTVector vectors[KFbxNode::ePivotVectorCount];
    for (int i = 0; i < KFbxNode::ePivotVectorCount; ++i)
        vectors[i] = node.GetPivotVector(KFbxNode::eSOURCE_SET, KFbxNode::EPivotVector(i));
    const KFbxLocal local = KFbxComputeLocal({trs[0], trs[1], trs[2], vectors,
                                              node.GetRotationOrder(KFbxNode::eSOURCE_SET),
                                              node.GetPivotsInUse(), node.GetRotationsInUse()});
    // The rotation matrix with each of its first three rows scaled by the matching scale
    // component, then the translation set, giving one matrix comparable entry by entry.
    KgeMatrix44 m = local.mRotation;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] *= local.mScaling[r];
    m.SetTranslation(local.mTranslation);
    return m;
}

// The key times of a node's transform curves in its current take.
std::set<int64_t> KeyTimes(KFbxNode& node) {
    // Keys of all nine curves (three channels by three components) merged as tick counts; a time
    // several curves share counts once.
    std::set<int64_t> times;
    for (int ch = 0; ch < 3; ++ch)
        for (int c = 0; c < 3; ++c)
            if (KFCurve* curve = node.GetTransformCurve(KFbxNode::EChannel(ch), c))
                for (int k = 0; k < curve->KeyGetCount(); ++k)
                    times.insert(curve->KeyGetTime(k).Get());
    return times;
}

// 3DS keys sit on whole frames of 1/30 s: every key of the original has a
// key within half a frame, and at the keys written both transforms agree.
void CompareAnimation(KFbxNode& original, KFbxNode& read) {
    std::set<int64_t> written = KeyTimes(read);
    // Time 0 is always compared, so a node without written keys still has its default pose
    // checked.
    written.insert(0);
    // One frame in ticks; the window below is half a frame on each side of an original key.
    const int64_t frame = KTime::kTicksPerSecond / 30;
    for (int64_t ticks : KeyTimes(original)) {
        // The first written key at or after half a frame before the original key; it matches only
        // if it is also no later than half a frame after, so a key at 1.01 s passes when the
        // writer keyed 1.0 s.
        auto near = written.lower_bound(ticks - frame / 2);
        EXPECT_TRUE(near != written.end() && *near <= ticks + frame / 2)
            << Name(&original) << " " << ticks;
    }
    // The transforms are compared at the written key times only, where the written curves are
    // exact; between keys the two curves may interpolate differently.
    for (int64_t ticks : written) {
        KTime time;
        time.Set(ticks);
        const KgeMatrix44 a = LocalAt(original, time), b = LocalAt(read, time);
        // Columns 0 to 2 of all four rows: the rotation and scale block plus the translation row;
        // column 3 is left out.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(a[r][c], b[r][c], 1e-3 * (1.0 + std::fabs(a[r][c])))
                    << Name(&original) << " at " << time.GetSecondDouble() << " s [" << r << "]["
                    << c << "]";
    }
}

// The round trip: same nodes in the same order under the same parents,
// meshes, cameras, lights and the take at its key times.
void CompareScenes(KFbxScene& original, KFbxScene& read) {
    // Nodes are paired by position in these lists, so counts must match before any pairing is
    // done.
    const std::vector<KFbxNode*> a = Nodes(original), b = Nodes(read);
    ASSERT_EQ(a.size(), b.size());
    const std::string take = original.GetCurrentTakeName();
    // Only when the original has a take and a current take name must the file carry exactly one
    // take of that name.
    if (original.GetTakeInfoCount() > 0 && !take.empty()) {
        ASSERT_EQ(read.GetTakeInfoCount(), 1);
        EXPECT_EQ(std::string(read.GetTakeInfo(0)->mName.Buffer()), take);
        // Made current so the curves LocalAt and KeyTimes read on the read nodes come from that
        // take.
        read.SetCurrentTake(take.c_str());
    }
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(Name(a[i]));
        // Node names may be cut to 10 characters, and the same holds for a parent's name.
        ExpectWrittenName(Name(a[i]), Name(b[i]), 10);
        // A node directly under the root must stay there, and a node under another node must stay
        // under a node whose name matches as written.
        const bool top = a[i]->GetParent() == original.GetRootNode();
        ASSERT_EQ(top, b[i]->GetParent() == read.GetRootNode());
        if (!top) ExpectWrittenName(Name(a[i]->GetParent()), Name(b[i]->GetParent()), 10);
        // The read node has a mesh exactly when the original had one with at least one polygon:
        // empty meshes are not written.
        ASSERT_EQ(a[i]->GetMesh() && a[i]->GetMesh()->GetPolygonCount() > 0,
                  b[i]->GetMesh() != nullptr);
        if (b[i]->GetMesh()) CompareMeshes(*a[i], *b[i]);
        ASSERT_EQ(a[i]->GetCamera() != nullptr, b[i]->GetCamera() != nullptr);
        ASSERT_EQ(a[i]->GetLight() != nullptr, b[i]->GetLight() != nullptr);
        // Cameras and lights are compared in world space, position and orientation, since their
        // nodes may end up under other parents.
        if (a[i]->GetCamera() || a[i]->GetLight()) {
            const bool light = a[i]->GetLight() != nullptr;
            ExpectNear(a[i]->GetGlobalTransform().GetTranslation(),
                       b[i]->GetGlobalTransform().GetTranslation(), 1e-4, "position");
            const KgeMatrix44 ra = RotationPart(a[i]->GetGlobalTransform());
            const KgeMatrix44 rb = RotationPart(b[i]->GetGlobalTransform());
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(ra[r][c], rb[r][c], 1e-4) << (light ? "light" : "camera");
        }
        if (a[i]->GetCamera()) {
            EXPECT_NEAR(a[i]->GetCamera()->GetDefaultFieldOfView(),
                        b[i]->GetCamera()->GetDefaultFieldOfView(), 1e-3);
        }
        if (a[i]->GetLight()) {
            EXPECT_EQ(a[i]->GetLight()->GetLightType(), b[i]->GetLight()->GetLightType());
            EXPECT_NEAR(a[i]->GetLight()->GetDefaultIntensity(),
                        b[i]->GetLight()->GetDefaultIntensity(), 1e-3);
        }
        // Runs for every node, mesh or not, so the transforms of all nodes are checked at the
        // written key times.
        CompareAnimation(*a[i], *b[i]);
    }
}

}  // namespace

namespace {

// Path of the sample program run by SampleSceneRoundTrip to write the scene it round-trips.
const char* kSample = NVX_BINARY_DIR "/tools/fbxsample";

fs::path CorpusDir() {
    // An environment variable, when set and not empty, overrides the corpus directory fixed at
    // build time.
    const char* env = std::getenv("NVX_CORPUS_DIR");
    return fs::path(env && *env ? env : NVX_CORPUS_DIR);
}

// The triangles, materials and mesh objects a written scene holds.
struct Written {
    // faces and meshes are compared with the independent reader; minVertices sums each node's
    // distinct (control point, UV) pairs.
    int faces = 0, meshes = 0, minVertices = 0;
    // Each distinct (material, texture) pair used by some polygon, with the pair of two nulls left
    // out.
    std::set<std::pair<KFbxMaterial*, KFbxTexture*>> materials;
};

// Counts what the writer is expected to produce from scene, using the same fan as the round-trip
// comparison.
Written Count(KFbxScene& scene) {
    Written w;
    for (KFbxNode* node : Nodes(scene)) {
        // Nodes without polygons are skipped because the writer does not write them.
        if (!node->GetMesh() || node->GetMesh()->GetPolygonCount() == 0) continue;
        const Triangles t = Fan(*node);
        // Three fanned corners per triangle, so a quad counts as two faces.
        w.faces += int(t.corners.size() / 3);
        std::set<std::pair<KFbxMaterial*, KFbxTexture*>> used;
        for (size_t f = 0; f < t.materials.size(); ++f)
            used.insert({t.materials[f], t.textures[f]});
        // One mesh object per distinct (material, texture) pair within each node, summed over
        // nodes.
        w.meshes += int(used.size());
        w.minVertices += int(t.vertices);
        for (const auto& m : used)
            if (m.first || m.second) w.materials.insert(m);
    }
    return w;
}

// The independent reader finds our faces, one mesh per object and material,
// and our materials. It keeps one copy of meshes that are identical (as
// instances), so for scenes that have such meshes it finds fewer.
void ExpectAssimpAgrees(KFbxScene& scene, const std::string& path, bool copies = false) {
    const AssimpCounts counts = AssimpInfo(path);
    ASSERT_TRUE(counts.ok) << counts.output;
    const Written w = Count(scene);
    // Scenes with identical meshes must give strictly fewer faces and meshes, since the reader
    // keeps only one copy of each.
    if (copies) {
        EXPECT_LT(counts.faces, w.faces) << counts.output;
        EXPECT_LT(counts.meshes, w.meshes) << counts.output;
    } else {
        EXPECT_EQ(counts.faces, w.faces) << counts.output;
        EXPECT_EQ(counts.meshes, w.meshes) << counts.output;
    }
    // The reader may report one material more than the written ones, but never fewer.
    EXPECT_GE(counts.materials, int(w.materials.size())) << counts.output;
    EXPECT_LE(counts.materials, int(w.materials.size()) + 1) << counts.output;
    // Between one triangle's vertices and three per face, where no vertex is shared.
    EXPECT_GE(counts.vertices, 3) << counts.output;
    EXPECT_LE(counts.vertices, 3 * w.faces) << counts.output;
}

TEST(Tds3ds, SampleSceneRoundTrip) {
    KFbxSdkManager manager;
    const std::string fbx = Temp("walker.fbx"), tds = Temp("walker.3ds");
    // The sample program writes the FBX to the given path; its output is discarded and only its
    // exit status is checked.
    ASSERT_EQ(std::system((std::string(kSample) + " " + fbx + " >/dev/null").c_str()), 0);
    std::string error, warnings;
    KFbxScene* original = Import(manager, fbx, &error);
    ASSERT_NE(original, nullptr) << error;
    ASSERT_TRUE(Export(manager, *original, tds, &warnings));
    KFbxScene* read = Import(manager, tds, &error);
    ASSERT_NE(read, nullptr) << error;
    CompareScenes(*original, *read);
    // What the sample holds that 3DS cannot: bones, the skin, quads, normals.
    for (const char* text : {"written as dummies", "Skins, links and shapes of 1 meshes left out",
                             "6 polygons of more than three corners split into triangles"})
        EXPECT_NE(warnings.find(text), std::string::npos) << warnings;
    // Skipped only after the round trip, so the round-trip checks always run and only the
    // independent count needs assimp.
    if (!HaveAssimp()) GTEST_SKIP() << "assimp is not installed";
    ExpectAssimpAgrees(*original, tds);
}

TEST(Tds3ds, CorpusScenesRoundTrip) {
    struct File {
        const char* name;
        bool copies;  // has identical meshes
    };
    const File files[] = {{"xna-final-engine__AnimatedCube.fbx", false},
                          {"lerpz-level__AtomBall.fbx", false},
                          {"unity-fps-tutorial__crateAndPalette.fbx", true},
                          {"xexuxjy-xna__Monster3.fbx", true},
                          {"unity2-islanddemo__Seagull.fbx", false}};
    int tried = 0;
    // Each corpus file gets its own manager, and files not present are skipped one by one.
    for (const auto& [file, copies] : files) {
        const fs::path path = CorpusDir() / file;
        if (!fs::exists(path)) continue;
        ++tried;
        SCOPED_TRACE(file);
        KFbxSdkManager manager;
        std::string error;
        KFbxScene* original = Import(manager, path.string(), &error);
        ASSERT_NE(original, nullptr) << error;
        const std::string tds = Temp(std::string(file) + ".3ds");
        ASSERT_TRUE(Export(manager, *original, tds));
        KFbxScene* read = Import(manager, tds, &error);
        ASSERT_NE(read, nullptr) << error;
        CompareScenes(*original, *read);
        if (HaveAssimp()) ExpectAssimpAgrees(*original, tds, copies);
    }
    // The test is reported as skipped rather than passed when none of the files exists.
    if (tried == 0) GTEST_SKIP() << "no corpus at " << CorpusDir();
}

}  // namespace

namespace {

// Files another program wrote (assimp, from the OBJ and MTL files beside
// them): objects under their group nodes, triangles, materials and maps.
TEST(Tds3ds, ReadsFilesOfAnotherProgram) {
    struct Mesh {
        const char* node;
        int points, triangles;
        const char* material;
        double red, green, blue, opacity;
        const char* texture;
    };
    struct File {
        const char* name;
        int nodes;
        std::vector<Mesh> meshes;
        // Bounds of all mesh corners in world space, per axis.
        double min[3], max[3];
    };
    const File files[] = {
        {"box.3ds",
         4,
         {{"Box_Box_0", 16, 8, "Red_1", 0.8, 0.1, 0.1, 1.0, "brick.png"},
          {"Box_Blue_1", 8, 4, "Blue_2", 0.1, 0.2, 0.9, 0.5, nullptr}},
         {0, 0, 0},
         {1, 1, 1}},
        {"tri.3ds",
         5,
         {{"First_First_0", 3, 1, "DefaultMaterial_0", 0.6, 0.6, 0.6, 1.0, nullptr},
          {"Second_Second_1", 3, 1, "DefaultMaterial_0", 0.6, 0.6, 0.6, 1.0, nullptr}},
         {0, 0, 0},
         {3, 1, 0}},
    };
    for (const File& file : files) {
        SCOPED_TRACE(file.name);
        KFbxSdkManager manager;
        std::string error;
        KFbxScene* scene =
            Import(manager, std::string(NVX_TEST_DATA) + "/3ds/" + file.name, &error);
        ASSERT_NE(scene, nullptr) << error;
        EXPECT_EQ(scene->GetNodeCount(), file.nodes);
        // Start far outside any expected value, so the first corner replaces both bounds.
        KgeTVector low(1e9, 1e9, 1e9), high(-1e9, -1e9, -1e9);
        for (const Mesh& expected : file.meshes) {
            KFbxNode* node = scene->GetRootNode()->FindChild(expected.node);
            ASSERT_NE(node, nullptr) << expected.node;
            KFbxMesh* mesh = node->GetMesh();
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(mesh->GetControlPointsCount(), expected.points);
            EXPECT_EQ(mesh->GetPolygonCount(), expected.triangles);
            const Triangles t = Fan(*node);
            for (size_t i = 0; i < t.corners.size(); ++i) {
                // Fan gives corners in geometric space; the node's global transform takes them to
                // world space for the bounds.
                const KgeTVector p = node->GetGlobalTransform().TransformPoint(t.corners[i]);
                for (int c = 0; c < 3; ++c) {
                    low[c] = std::min(low[c], p[c]);
                    high[c] = std::max(high[c], p[c]);
                }
                // i / 3 is the triangle of corner i; these files hold only triangles, so Fan's
                // per-polygon entries line up with triangles.
                ASSERT_NE(t.materials[i / 3], nullptr);
                EXPECT_EQ(Name(t.materials[i / 3]), expected.material);
                const KgeRGBVector d = t.materials[i / 3]->GetDiffuse();
                EXPECT_NEAR(d[0], expected.red, 1e-5);
                EXPECT_NEAR(d[1], expected.green, 1e-5);
                EXPECT_NEAR(d[2], expected.blue, 1e-5);
                EXPECT_NEAR(t.materials[i / 3]->GetOpacity(), expected.opacity, 1e-5);
                // A texture file name is compared as text, with "" standing for no texture on both
                // sides.
                EXPECT_EQ(t.textures[i / 3] ? t.textures[i / 3]->GetFileName() : "",
                          std::string(expected.texture ? expected.texture : ""));
            }
        }
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(low[c], file.min[c], 1e-6);
            EXPECT_NEAR(high[c], file.max[c], 1e-6);
        }
    }
}

}  // namespace

namespace {

std::string U16(uint16_t v) {
    // Little-endian: low byte first, so 0x0102 gives the bytes 0x02 then 0x01.
    return std::string{char(v & 0xFF), char(v >> 8)};
}
std::string U32(uint32_t v) {
    // Low 16 bits first, then the high 16, which together are little-endian.
    return U16(uint16_t(v)) + U16(uint16_t(v >> 16));
}
std::string F32(float f) {
    // The float's bit pattern, copied with memcpy and written as a little-endian 32-bit word.
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return U32(bits);
}
std::string Chunk(uint16_t id, const std::string& body) {
    // The length counts the six bytes of id and length as well as the body, so an empty body gives
    // length 6.
    return U16(id) + U32(uint32_t(6 + body.size())) + body;
}
std::string Main(const std::string& editor, const std::string& keyframer = "") {
    // The top 0x4D4D chunk holds the editor's 0x3D3D chunk and then any keyframer bytes; Main("")
    // is therefore 12 bytes, the inner chunk starting at offset 6.
    return Chunk(0x4D4D, Chunk(0x3D3D, editor) + keyframer);
}
// An object with a mesh of `points` vertices and the given faces chunk.
std::string MeshObject(int points, const std::string& faces) {
    // The vertex count is written as 16 bits, so a points value above 65535 would be cut.
    std::string array = U16(uint16_t(points));
    // Vertex i gets the coordinates 3i, 3i+1 and 3i+2, which are distinct for each vertex.
    for (int i = 0; i < 3 * points; ++i) array += F32(float(i));
    return Chunk(0x4000, std::string("M\0", 2) + Chunk(0x4100, Chunk(0x4110, array) + faces));
}
std::string Faces(std::initializer_list<uint16_t> corners, const std::string& children = "") {
    // The face count is the corner count divided by three; corners beyond a multiple of three are
    // still written.
    std::string body = U16(uint16_t(corners.size() / 3));
    int i = 0;
    // After every third corner a 16-bit word of value 7 is written, so each face takes four words.
    for (uint16_t c : corners) body += U16(c) + (++i % 3 == 0 ? U16(7) : "");
    return Chunk(0x4120, body + children);
}
// A keyframer with one dummy node whose position track claims `count` keys
// and holds `keys` of them, with all five spline settings when `spline`.
std::string Keyframer(uint32_t count, int keys, bool spline = false) {
    // The header's last 32-bit word is the key count the track claims, which may differ from the
    // keys actually written.
    std::string track = U16(0) + U32(0) + U32(0) + U32(count);
    for (int k = 0; k < keys; ++k) {
        // A key's frame number is k, so keys fall on frames 0, 1 and so on.
        track += U32(uint32_t(k)) + U16(spline ? 0x1F : 0);
        // With spline the flags word is 0x1F and five floats follow, one per setting; without it
        // no floats follow.
        for (int s = 0; s < (spline ? 5 : 0); ++s) track += F32(0);
        // Every key's position is (1, 2, 3).
        track += F32(1) + F32(2) + F32(3);
    }
    return Chunk(0xB000, Chunk(0xB002, Chunk(0xB010, std::string("$$$DUMMY\0", 9) + U16(0) +
                                                         U16(0) + U16(0xFFFF)) +
                                           Chunk(0xB020, track)));
}

// A keyframer whose `count` nodes all show object "M".
std::string Instances(int count) {
    std::string nodes;
    // Every node names object "M" in its 0xB010 chunk, so count nodes all show the same object.
    for (int i = 0; i < count; ++i)
        nodes +=
            Chunk(0xB002, Chunk(0xB030, U16(uint16_t(i))) +
                              Chunk(0xB010, std::string("M\0", 2) + U16(0) + U16(0) + U16(0xFFFF)));
    return Chunk(0xB000, nodes);
}

// Any byte sequence ends in a clear error naming what is wrong.
TEST(Tds3ds, HostileFilesEndInClearErrors) {
    // One object "M" with a three-vertex mesh and one face; most cases below wrap it or change one
    // part of it.
    const std::string triangle = MeshObject(3, Faces({0, 1, 2}));
    const std::string main = Main(triangle);
    std::string lengthBeyond = Main("");
    // Offset 8 is the length word of the 0x3D3D chunk that starts at offset 6; 1000 exceeds the 6
    // bytes left in its 12-byte parent.
    lengthBeyond.replace(8, 4, U32(1000));
    std::string lengthBelow = Main("");
    // A length of 3 is smaller than the six-byte chunk header itself.
    lengthBelow.replace(8, 4, U32(3));
    // Claims 65535 vertices but carries the data of only one.
    std::string points = U16(65535) + F32(0) + F32(0) + F32(0);
    const struct {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"empty file", "", "Not a 3DS file: the file is empty"},
        {"other file", Chunk(0x1234, ""), "Not a 3DS file: the top chunk is not 0x4D4D"},
        {"truncated header", U16(0x4D4D) + "\x01", "truncated chunk header at offset 0"},
        {"truncated file", main.substr(0, main.size() - 5), "chunk 0x4D4D at offset 0 has length"},
        {"length beyond parent", lengthBeyond,
         "chunk 0x3D3D at offset 6 has length 1000, but its parent has 6 bytes left"},
        {"length below a header", lengthBelow, "chunk 0x3D3D at offset 6 has length 3"},
        {"vertex count beyond data",
         Main(Chunk(0x4000, std::string("M\0", 2) + Chunk(0x4100, Chunk(0x4110, points)))),
         "count beyond the chunk's data in chunk 0x4110"},
        {"face on a missing vertex", Main(MeshObject(3, Faces({0, 1, 7}))),
         "face on a vertex that does not exist in chunk 0x4120"},
        {"material on a missing face",
         Main(MeshObject(3,
                         Faces({0, 1, 2}, Chunk(0x4130, std::string("X\0", 2) + U16(1) + U16(4))))),
         "material on a face that does not exist in chunk 0x4130"},
        {"smoothing groups beyond data",
         Main(MeshObject(3, Faces({0, 1, 2, 0, 2, 1}, Chunk(0x4150, U32(1))))),
         "count beyond the chunk's data in chunk 0x4150"},
        {"object name not ended", Main(Chunk(0x4000, "abc")), "object name not ended"},
        {"huge key count", Main(triangle, Keyframer(0xFFFFFFFF, 1)),
         "key count beyond the chunk's data in chunk 0xB020"},
        {"keys cut short", Main(triangle, Keyframer(2, 1, true)),
         "keys beyond the chunk's data in chunk 0xB020"},
        {"a mesh used by too many nodes", Main(MeshObject(65535, Faces({0, 1, 2})), Instances(80)),
         "The keyframer uses object \"M\" more times than a scene of this file's size can hold"},
    };
    // Each case overwrites the same file and uses a fresh manager; the import must fail and its
    // error must contain the expected text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Temp("hostile.3ds");
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the import.
        std::ofstream(path, std::ios::binary) << c.bytes;
        KFbxSdkManager manager;
        std::string error;
        EXPECT_EQ(Import(manager, path, &error), nullptr);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // The same file whole reads.
    const std::string path = Temp("whole.3ds");
    // The triangle object with a keyframer that claims one key and holds one, so nothing in it is
    // cut short.
    std::ofstream(path, std::ios::binary) << Main(triangle, Keyframer(1, 1));
    KFbxSdkManager manager;
    std::string error;
    KFbxScene* scene = Import(manager, path, &error);
    ASSERT_NE(scene, nullptr) << error;
    // The object "M" and the keyframer's dummy node.
    EXPECT_EQ(scene->GetNodeCount(), 2);
}

}  // namespace

namespace {

// A square grid of n x n quads in the XY plane, one material and texture.
KFbxScene* GridScene(KFbxSdkManager& manager, int n) {
    KFbxScene* scene = manager.CreateKFbxScene();
    // The long name exceeds the 3DS limit, so writing this scene reports the cut.
    KFbxNode* node = manager.CreateKFbxNode("AVeryLongNodeName");
    KFbxMesh* mesh = manager.CreateKFbxMesh();
    scene->GetRootNode()->AddChild(node);
    node->SetNodeAttribute(mesh);
    node->SetDefaultT(KgeTVector(5, 0, 0));
    // (n + 1) squared points on a grid of unit spacing; point (x, y) has index y * (n + 1) + x.
    mesh->InitControlPoints((n + 1) * (n + 1));
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) mesh->SetControlPointAt(KgeTVector(x, y, 0), y * (n + 1) + x);
    KFbxMaterial* material = manager.CreateKFbxMaterial("AnExtremelyLongMaterialName");
    KFbxTexture* texture = manager.CreateKFbxTexture("Checker");
    // A Windows path with a long file name, so the writer must drop the directory and shorten the
    // name.
    texture->SetFileName("C:\\maps\\checkerboard_large.png");
    scene->AddMaterial(material);
    scene->AddTexture(texture);
    mesh->AddMaterial(material);
    mesh->AddTexture(texture);
    mesh->InitMaterialIndices(4);
    mesh->InitTextureIndices(4);
    mesh->ReservePolygons(n * n, 4 * n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // p is the grid point at the cell's lower left corner.
            const int p = y * (n + 1) + x;
            mesh->BeginPolygon();
            // Corners p, p+1, p+n+2, p+n+1 go round the cell: for n = 2 the first cell uses 0, 1,
            // 4, 3, that is (0,0), (1,0), (1,1), (0,1).
            for (int corner : {p, p + 1, p + n + 2, p + n + 1}) mesh->AddPolygon(corner);
        }
    return scene;
}

// Names, texture files and meshes beyond the format's limits are cut, each
// cut reported; the pieces of a mesh read back as children of the first.
TEST(Tds3ds, WriterCutsToTheFormatsLimitsAndReports) {
    KFbxSdkManager manager;
    // 68121 points and 135200 triangles both exceed the 65535 the format can index, so the mesh
    // must be split.
    const int n = 260;  // 67600 quads, 135200 triangles on 68121 points
    KFbxScene* scene = GridScene(manager, n);
    const std::string path = Temp("grid.3ds");
    std::string warnings, error;
    ASSERT_TRUE(Export(manager, *scene, path, &warnings));
    for (const char* text :
         {"Node name \"AVeryLongNodeName\" written as \"AVeryLongN\"",
          "Material name \"AnExtremelyLongMaterialName\" written as \"AnExtremelyLongM\"",
          "Texture file \"C:\\maps\\checkerboard_large.png\" written as \"checkerb.png\"",
          "1 meshes above 65535 vertices or faces split into pieces",
          "67600 polygons of more than three corners split into triangles"})
        EXPECT_NE(warnings.find(text), std::string::npos) << text << "\n" << warnings;
    KFbxScene* read = Import(manager, path, &error);
    ASSERT_NE(read, nullptr) << error;
    // Found by its cut name; the pieces read back as this node and its children.
    KFbxNode* top = read->GetRootNode()->FindChild("AVeryLongN", false);
    ASSERT_NE(top, nullptr);
    std::vector<KFbxNode*> pieces{top};
    for (int c = 0; c < top->GetChildCount(); ++c) pieces.push_back(top->GetChild(c));
    // Three pieces in all: the first node and two children.
    EXPECT_EQ(pieces.size(), 3u);
    int triangles = 0, points = 0;
    KgeTVector low(1e9, 1e9, 1e9), high(-1e9, -1e9, -1e9);
    for (KFbxNode* piece : pieces) {
        KFbxMesh* mesh = piece->GetMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_LE(mesh->GetPolygonCount(), 65535);
        EXPECT_LE(mesh->GetControlPointsCount(), 65535);
        triangles += mesh->GetPolygonCount();
        points += mesh->GetControlPointsCount();
        // Every piece keeps the one material and texture, with their cut names.
        ASSERT_EQ(mesh->GetMaterialCount(), 1);
        EXPECT_EQ(Name(mesh->GetMaterial(0)), "AnExtremelyLongM");
        ASSERT_EQ(mesh->GetTextureCount(), 1);
        EXPECT_STREQ(mesh->GetTexture(0)->GetFileName(), "checkerb.png");
        for (int i = 0; i < mesh->GetControlPointsCount(); ++i) {
            const KgeTVector p =
                piece->GetGlobalTransform().TransformPoint(mesh->GetControlPoints()[i]);
            for (int c = 0; c < 3; ++c) {
                low[c] = std::min(low[c], p[c]);
                high[c] = std::max(high[c], p[c]);
            }
        }
    }
    // Every quad became two triangles and none were lost across the pieces.
    EXPECT_EQ(triangles, 2 * n * n);
    // At least as many points as the grid, since points on a border between pieces appear in each
    // piece that uses them.
    EXPECT_GE(points, (n + 1) * (n + 1));
    // The node's translation of 5 along x shifts the whole grid, so the bounds run from (5, 0, 0)
    // to (5 + n, n, 0) when the pieces keep their world positions.
    ExpectNear(low, KgeTVector(5, 0, 0), 1e-6, "lowest corner");
    ExpectNear(high, KgeTVector(5 + n, n, 0), 1e-6, "highest corner");
}

}  // namespace

namespace {

void CancelAtOnce(void*, const KProgress::State&) {
    // Cancels on the first progress report, before any work can finish.
    KProgress::Get().Cancel();
}

// A cancel from the progress display ends reading and writing with a clear
// error.
TEST(Tds3ds, CancelEndsReadAndWrite) {
    KFbxSdkManager manager;
    KFbxScene* scene = GridScene(manager, 4);
    const std::string path = Temp("cancel.3ds");
    // Written before the display is set, so the file exists for the import to be canceled.
    ASSERT_TRUE(Export(manager, *scene, path));
    // The display is set on the object KProgress::Get returns, which the import and the export
    // below both use.
    KProgress::Get().SetDisplay(CancelAtOnce, nullptr);
    std::string error;
    EXPECT_EQ(Import(manager, path, &error), nullptr);
    EXPECT_EQ(error, "Operation canceled");
    KFbxExporter exporter(manager);
    EXPECT_FALSE(exporter.SetFileFormat(eKFbxWriter3ds) && exporter.Initialize(path.c_str()) &&
                 exporter.Export(*scene));
    EXPECT_STREQ(exporter.GetError().GetLastErrorDetail(), "Operation canceled");
    // Cleared so later tests do not run with a display that cancels everything.
    KProgress::Get().SetDisplay(nullptr, nullptr);
}

}  // namespace

namespace {

KFbxNode* AddNode(KFbxSdkManager& manager, KFbxNode* parent, const char* name,
                  KFbxNodeAttribute* attribute, const KgeTVector& at) {
    // The node is created, put under parent, given its attribute and placed at its default
    // translation, in that order.
    KFbxNode* node = manager.CreateKFbxNode(name);
    parent->AddChild(node);
    node->SetNodeAttribute(attribute);
    node->SetDefaultT(at);
    return node;
}

// A camera and a spotlight aimed at target nodes become the keyframer's
// target nodes and point at them again once read; a directional light is
// written as a spotlight and reported.
TEST(Tds3ds, CamerasAndLightsKeepTheirTargets) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxNode* root = scene->GetRootNode();
    KFbxCamera* camera = manager.CreateKFbxCamera();
    camera->SetDefaultFieldOfView(50.0);
    camera->SetDefaultRoll(30.0);
    // The camera's aim comes from its target node rather than from its own rotation.
    KFbxNode* cam = AddNode(manager, root, "Cam", camera, KgeTVector(0, -10, 2));
    cam->SetTarget(
        AddNode(manager, root, "Cam.Target", manager.CreateKFbxNull(), KgeTVector(1, 2, 3)));
    KFbxLight* spot = manager.CreateKFbxLight();
    spot->SetLightType(KFbxLight::eSPOT);
    spot->SetDefaultConeAngle(35.0);
    spot->SetDefaultIntensity(80.0);
    KFbxNode* lamp = AddNode(manager, root, "Spot", spot, KgeTVector(5, 5, 5));
    lamp->SetTarget(
        AddNode(manager, root, "Spot.Target", manager.CreateKFbxNull(), KgeTVector(0, 0, 0)));
    KFbxLight* sun = manager.CreateKFbxLight();
    sun->SetLightType(KFbxLight::eDIRECTIONAL);
    // Under a turned parent, so that its aim is turned back into the parent's.
    KFbxNode* rig = AddNode(manager, root, "Rig", manager.CreateKFbxNull(), KgeTVector(1, 1, 1));
    rig->SetDefaultR(KgeTVector(0, 0, 90));
    AddNode(manager, rig, "Sun", sun, KgeTVector(0, 0, 9))->SetDefaultR(KgeTVector(30, 0, 0));

    // The spotlight's intensity is animated: 3DS tracks cannot carry it.
    KFbxTakeInfo take;
    take.mName = "Take 001";
    ASSERT_TRUE(scene->SetTakeInfo(take));
    ASSERT_NE(lamp->CreateTakeNode("Take 001"), nullptr);
    KFCurveNode* intensity =
        lamp->GetTakeNode(lamp->FindTakeNode("Take 001"))->GetKFCurveNode()->FindChild("Intensity");
    ASSERT_NE(intensity, nullptr);
    // The intensity curve is used if the take node already has one, else created, so the two keys
    // always land on a curve.
    KFCurve* curve = intensity->GetCurve() ? intensity->GetCurve() : intensity->CreateCurve();
    KTime second;
    second.SetSecondDouble(1.0);
    // Intensity runs from 10 at time 0 to 90 at one second.
    curve->KeySet(0, KTime(), 10.0f);
    curve->KeySet(1, second, 90.0f);

    const std::string path = Temp("targets.3ds");
    std::string warnings, error;
    ASSERT_TRUE(Export(manager, *scene, path, &warnings));
    for (const char* text : {"1 directional lights written as spotlights",
                             "Animation of 1 nodes beyond what 3DS tracks carry"})
        EXPECT_NE(warnings.find(text), std::string::npos) << text << "\n" << warnings;
    KFbxScene* read = Import(manager, path, &error);
    ASSERT_NE(read, nullptr) << error;
    // Cam, Cam.Target, Spot, Spot.Target, Rig and Sun: the six nodes created above.
    EXPECT_EQ(read->GetNodeCount(), 6);
    for (const char* name : {"Cam", "Spot"}) {
        SCOPED_TRACE(name);
        KFbxNode* original = root->FindChild(name);
        KFbxNode* node = read->GetRootNode()->FindChild(name);
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->GetTarget(), nullptr);
        EXPECT_EQ(Name(node->GetTarget()), std::string(name) + ".Target");
        // Both the light or camera and its target must keep their world positions within 1e-5.
        ExpectNear(node->GetGlobalTransform().GetTranslation(),
                   original->GetGlobalTransform().GetTranslation(), 1e-5, "position");
        ExpectNear(node->GetTarget()->GetGlobalTransform().GetTranslation(),
                   original->GetTarget()->GetGlobalTransform().GetTranslation(), 1e-5, "target");
    }
    KFbxNode* readCam = read->GetRootNode()->FindChild("Cam");
    EXPECT_NEAR(readCam->GetCamera()->GetDefaultFieldOfView(), 50.0, 1e-3);
    EXPECT_NEAR(readCam->GetCamera()->GetDefaultRoll(), 30.0, 1e-3);
    KFbxLight* readSpot = read->GetRootNode()->FindChild("Spot")->GetLight();
    EXPECT_EQ(readSpot->GetLightType(), KFbxLight::eSPOT);
    EXPECT_NEAR(readSpot->GetDefaultConeAngle(), 35.0, 1e-4);
    EXPECT_NEAR(readSpot->GetDefaultIntensity(), 80.0, 1e-4);
    // The sun has no target node: its node is turned to shine where it did.
    KFbxNode* readSun = read->GetRootNode()->FindChild("Sun");
    ASSERT_NE(readSun->GetLight(), nullptr);
    EXPECT_EQ(readSun->GetLight()->GetLightType(), KFbxLight::eSPOT);
    ExpectNear(readSun->GetGlobalTransform().GetTranslation(),
               root->FindChild("Sun")->GetGlobalTransform().GetTranslation(), 1e-5, "sun");
    const KgeMatrix44 a = RotationPart(root->FindChild("Sun")->GetGlobalTransform());
    const KgeMatrix44 b = RotationPart(readSun->GetGlobalTransform());
    // Only row 1 of the two rotations must match; the other rows may differ after the sun is
    // written as a spotlight.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[1][c], b[1][c], 1e-5) << "light axis " << c;
}

}  // namespace
