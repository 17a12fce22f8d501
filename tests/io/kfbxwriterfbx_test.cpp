// The FBX 5.8 writer: a scene written as ASCII 5.8 (exporter format 4) and as
// binary 5.8 (format 3) reads back equal to the same scene written as FBX 6,
// in everything the version 5 layout carries; the file has the version 5
// layout; pivots and limits survive the trip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "io/fbxfile/kfbx.h"
#include "io/kfbxexporter.h"
#include "io/kfbxformats.h"
#include "io/kfbximporter.h"
#include "io/kfbxreaderfbx6.h"
#include "io/kstreamoptionsfbx.h"
#include "model/kproperty.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxlayer.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxmarker.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnull.h"
#include "scene/kfbxnurb.h"
#include "scene/kfbxpatch.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxskeleton.h"
#include "scene/kfbxtexture.h"
#include "tests/io/fbxfile/fbxtest_util.h"

namespace {

namespace fs = std::filesystem;

// Builds a path under the gtest temp directory that carries the process id, so separate runs of
// this binary write different files. For pid 1234, TempPath("six.fbx") gives TempDir() +
// "kfbxwriterfbx_1234_six.fbx". Within one test the same name is reused and overwritten for each
// format.
std::string TempPath(const char* name) {
    return testing::TempDir() + "kfbxwriterfbx_" + std::to_string(getpid()) + "_" + name;
}

// Objects as the manager makes them, to tell the properties a class declares
// from those a file added.
struct Fresh {
    // The manager is declared before the objects below because members are initialized in
    // declaration order, and those objects are created through it.
    KFbxSdkManager manager;
    KFbxNode* node = manager.CreateKFbxNode("fresh");
    KFbxMaterial* material = manager.CreateKFbxMaterial("fresh");
    KFbxTexture* texture = manager.CreateKFbxTexture("fresh");
    // Lazily filled cache of one reference attribute per attribute type. The 16 slots bound the
    // types that Attribute accepts.
    KFbxNodeAttribute* attributes[16] = {};

    // Returns the property holder of a reference attribute of the given type, making the attribute
    // on first use and reusing it afterwards. A type outside 0..15, or one that Make does not
    // handle, gives nullptr, and DescribeProperties then writes none of that attribute's
    // properties.
    KObject* Attribute(int type) {
        if (type < 0 || type >= 16) return nullptr;
        // For a type Make does not handle, the slot stays null, so every later call tries Make
        // again and again gets nullptr.
        if (!attributes[type]) attributes[type] = Make(type);
        return attributes[type] ? attributes[type]->GetProperties() : nullptr;
    }
    // Only the eight kinds listed here get a reference object; any other type yields nullptr.
    KFbxNodeAttribute* Make(int type) {
        switch (type) {
            case KFbxNodeAttribute::eNULL:
                return manager.CreateKFbxNull();
            case KFbxNodeAttribute::eMARKER:
                return manager.CreateKFbxMarker();
            case KFbxNodeAttribute::eSKELETON:
                return manager.CreateKFbxSkeleton();
            case KFbxNodeAttribute::eMESH:
                return manager.CreateKFbxMesh();
            case KFbxNodeAttribute::eNURB:
                return manager.CreateKFbxNurb();
            case KFbxNodeAttribute::ePATCH:
                return manager.CreateKFbxPatch();
            case KFbxNodeAttribute::eCAMERA:
                return manager.CreateKFbxCamera();
            case KFbxNodeAttribute::eLIGHT:
                return manager.CreateKFbxLight();
            default:
                return nullptr;
        }
    }
};

// Created on the first call and never destroyed. The reference manager and its objects therefore
// outlive every scene described, and all Describe calls share them.
Fresh& Declared() {
    static Fresh* fresh = new Fresh;
    return *fresh;
}

// The properties the older form carries: those the object's class declares
// (it cannot say the type of others, so they read back only onto objects
// that already have them).
void DescribeProperties(KObject* holder, std::string& out, KObject* declared) {
    // The holder is checked in the loop condition, so a null holder appends nothing.
    for (int i = 0; holder && i < holder->GetPropertyCount(); ++i) {
        KProperty* p = holder->GetProperty(i);
        // Transient properties are dropped, and so is everything when there is no reference object
        // to check names against.
        if (p->GetFlag(ePropertyStateTransient) || !declared ||
            !declared->FindProperty(p->GetName()))
            continue;
        // Each kept property is appended as " name=value" using its string form, for example "
        // RotationPivot={4.000000,5.000000,6.000000}", which is what the pivot test searches for.
        out += std::string(" ") + p->GetName() + "=" + p->GetValueAsString().Buffer();
    }
}

// For each layer, element types run from 1 up to eTYPE_COUNT-1, so type 0 is never looked at. Each
// element present appends " Ll.t:mapping/reference/count". For example, layer 0, type 2, mapping
// 1, reference 0, with three indices 0,1,2 gives " L0.2:1/0/3,0,1,2".
void DescribeLayers(KFbxLayerContainer& g, std::string& out) {
    for (int l = 0; l < g.GetLayerCount(); ++l)
        for (int t = 1; t < KFbxLayerElement::eTYPE_COUNT; ++t)
            if (const KFbxLayerElement* e = g.GetLayer(l)->GetLayerElement(t)) {
                out += " L" + std::to_string(l) + "." + std::to_string(t) + ":" +
                       std::to_string(e->GetMappingMode()) + "/" +
                       std::to_string(e->GetReferenceMode()) + "/" +
                       std::to_string(e->GetIndexArray().GetCount());
                // At most the first 64 indices are printed, which keeps lines short for large
                // meshes. The count printed before them is still the full one.
                for (int i = 0; i < e->GetIndexArray().GetCount() && i < 64; ++i)
                    out += "," + std::to_string(e->GetIndexArray()[i]);
            }
}

// Appends one line per node, depth first and without indentation, so the tree shape shows only
// through line order. Node and attribute properties are each filtered against a reference object
// of their own kind.
void Describe(KFbxNode& node, std::string& out) {
    out += node.GetName();
    KFbxNodeAttribute* a = node.GetNodeAttribute();
    if (a) out += std::string(":") + a->GetTypeName();
    out += " shading=" + std::to_string(node.GetShadingMode());
    DescribeProperties(&node.GetProperties(), out, &Declared().node->GetProperties());
    if (a) DescribeProperties(a->GetProperties(), out, Declared().Attribute(a->GetAttributeType()));
    if (KFbxMesh* mesh = node.GetMesh()) {
        // Control points are fingerprinted by one sum of x + 3*z rather than listed. For example,
        // points (1,0,2) and (0,0,1) give 1+6+0+3 = 10. std::to_string prints six decimals, so the
        // sums only need to agree to that precision.
        double sum = 0.0;
        for (int i = 0; i < mesh->GetControlPointsCount(); ++i)
            sum += mesh->GetControlPoints()[i][0] + 3 * mesh->GetControlPoints()[i][2];
        out += " points=" + std::to_string(mesh->GetControlPointsCount()) + "~" +
               std::to_string(sum) + " polygons=" + std::to_string(mesh->GetPolygonCount()) +
               " deformers=" + std::to_string(mesh->GetDeformerCount()) +
               " materials=" + std::to_string(mesh->GetMaterialCount()) +
               " textures=" + std::to_string(mesh->GetTextureCount());
        DescribeLayers(*mesh, out);
    }
    // Take nodes start at index 1, so index 0 is never described.
    for (int t = 1; t < node.GetTakeNodeCount(); ++t) {
        KTime start, stop;
        // The interval is printed as raw KTime values "start..stop", or "-" when
        // GetAnimationInterval returns false.
        const bool keys = node.GetTakeNode(t)->GetAnimationInterval(start, stop);
        out += std::string(" take ") + node.GetTakeNodeName(t) + "=" +
               (keys ? std::to_string(start.Get()) + ".." + std::to_string(stop.Get()) : "-");
    }
    out += "\n";
    for (int i = 0; i < node.GetChildCount(); ++i) Describe(*node.GetChild(i), out);
}

// Describes the node tree from the root, then the scene's materials, the textures with their file
// names, and the take-info names. It ends with one line of pose count, current take and time mode,
// which has no trailing newline.
std::string Describe(KFbxScene& scene) {
    std::string out;
    Describe(*scene.GetRootNode(), out);
    for (int i = 0; i < scene.GetMaterialCount(); ++i) {
        out += std::string("material ") + scene.GetMaterial(i)->GetName();
        DescribeProperties(scene.GetMaterial(i)->GetPropertyHandler(), out,
                           Declared().material->GetPropertyHandler());
        out += "\n";
    }
    for (int i = 0; i < scene.GetTextureCount(); ++i) {
        KFbxTexture* t = scene.GetTexture(i);
        out += std::string("texture ") + t->GetName() + " " + t->GetFileName();
        DescribeProperties(t->GetPropertyHandler(), out, Declared().texture->GetPropertyHandler());
        out += "\n";
    }
    for (int i = 0; i < scene.GetTakeInfoCount(); ++i)
        out += std::string("take ") + scene.GetTakeInfo(i)->mName.Buffer() + "\n";
    out += "poses=" + std::to_string(scene.GetPoseCount()) +
           " current=" + scene.GetCurrentTakeName() +
           " timemode=" + std::to_string(scene.GetGlobalTimeSettings().GetTimeMode());
    return out;
}

// "" when equal, else the first line that differs on each side.
std::string FirstDifference(const std::string& a, const std::string& b) {
    // Walks both strings one line at a time in step, using the same start offset on each side.
    size_t start = 0;
    while (start < a.size() && start < b.size()) {
        // When there is no further newline, find returns npos, and substr then takes the rest of
        // the string as the last line.
        const size_t ea = a.find('\n', start), eb = b.find('\n', start);
        const std::string la = a.substr(start, ea - start), lb = b.substr(start, eb - start);
        // At the first differing line the shared prefix is skipped and up to 160 characters from
        // each side are shown. For "a x=1 y" against "a x=2 y", at becomes 4, giving "got ...1 y"
        // and "want ...2 y".
        if (la != lb) {
            size_t at = 0;
            while (at < la.size() && at < lb.size() && la[at] == lb[at]) ++at;
            return "got ..." + la.substr(at, 160) + "\nwant ..." + lb.substr(at, 160);
        }
        // Stops once either side has no further newline. Trailing differences not found line by
        // line, such as extra lines on one side, fall through to the final check.
        if (ea == std::string::npos || eb == std::string::npos) break;
        start = ea + 1;
    }
    // Also covers an empty string, for which the loop never runs.
    return a == b ? "" : "lengths differ";
}

// Writes through the exporter with a writer format; "" or the error.
std::string Export(KFbxSdkManager& manager, KFbxScene& scene, int format, const std::string& path) {
    // Each call makes and destroys its own exporter, so formats written one after another share no
    // exporter state.
    KFbxExporter* exporter = CreateKFbxExporter(manager);
    exporter->Initialize(path.c_str());
    exporter->SetFileFormat(format);
    const bool ok = exporter->Export(scene);
    // The error detail is copied before the exporter is destroyed.
    std::string error = ok ? "" : exporter->GetError().GetLastErrorDetail();
    DestroyKFbxExporter(manager, exporter);
    // A failure with an empty detail becomes "failed", so a failed export can never compare equal
    // to "".
    return ok ? "" : error.empty() ? "failed" : error;
}

// Reads through the importer into a fresh manager; the description or the
// error.
std::string ImportDescription(const std::string& path, int* major = nullptr) {
    // A fresh manager keeps the objects of the scene that was written from being seen by the read.
    // The description is built as a string before the manager goes out of scope.
    KFbxSdkManager manager;
    KFbxImporter* importer = CreateKFbxImporter(manager);
    KFbxScene* scene = manager.CreateKFbxScene();
    if (!importer->Initialize(path.c_str()) || !importer->Import(*scene))
        return std::string("<import failed: ") + importer->GetError().GetLastErrorDetail() + ">";
    // m takes the major version when the caller passes no pointer. Minor and revision are
    // discarded.
    int minor, revision, m;
    // The version is read only after a successful import. On failure *major keeps the caller's
    // value, so the corpus test's check for 5 also fails.
    importer->GetFileVersion(major ? *major : m, minor, revision);
    return Describe(*scene);
}

// A non-empty NVX_CORPUS_DIR environment variable overrides the compiled-in NVX_CORPUS_DIR.
fs::path CorpusDir() {
    const char* env = std::getenv("NVX_CORPUS_DIR");
    return fs::path(env && *env ? env : NVX_CORPUS_DIR);
}

// Keeps .fbx and .FBX files whose header opens and whose mFileVersion / 1000 is 6. For example,
// 6100 is kept and 5800 is skipped. Directory errors go to ec, so a missing directory yields an
// empty list and the test skips.
std::vector<fs::path> Fbx6Files() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(CorpusDir(), ec)) {
        if (entry.path().extension() != ".fbx" && entry.path().extension() != ".FBX") continue;
        KFbx f;
        KFbxHeaderRecord h;
        if (f.ProjectOpen(entry.path().c_str(), &h) && h.mFileVersion / 1000 == 6)
            files.push_back(entry.path());
    }
    return files;
}

// Every real file read, written as FBX 6 and as FBX 5.8 in both encodings:
// the 5.8 copies read back (through the FBX 5 reader) as the FBX 6 copy does.
TEST(KFbxWriterFbx, CorpusScenesReadBackAsFromFbx6) {
    const std::vector<fs::path> files = Fbx6Files();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << CorpusDir();
    const std::string six = TempPath("six.fbx"), five = TempPath("five.fbx");
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        KFbxSdkManager manager;
        KFbxImporter* importer = CreateKFbxImporter(manager);
        KFbxScene* scene = manager.CreateKFbxScene();
        ASSERT_TRUE(importer->Initialize(file.c_str()) && importer->Import(*scene))
            << importer->GetError().GetLastErrorDetail();
        // The expected text comes from rereading an FBX 6 copy rather than from the in-memory
        // scene, so both sides pass through the importer.
        ASSERT_EQ(Export(manager, *scene, eKFbxWriterFbxAscii, six), "");
        const std::string expected = ImportDescription(six);
        for (int format : {eKFbxWriterFbx5Ascii, eKFbxWriterFbx5Binary}) {
            SCOPED_TRACE(format);
            // Both encodings write to the same path, each overwriting the last.
            ASSERT_EQ(Export(manager, *scene, format, five), "");
            int major = 0;
            EXPECT_EQ(FirstDifference(ImportDescription(five, &major), expected), "");
            EXPECT_EQ(major, 5);
        }
    }
    std::remove(six.c_str());
    std::remove(five.c_str());
}

// The fourth component is set to 1.0. name must be a property the node has, because the result of
// FindProperty is used directly.
void SetVector(KFbxNode& node, const char* name, double x, double y, double z) {
    const double v[4] = {x, y, z, 1.0};
    node.GetProperties().FindProperty(name)->SetValueFromVector(v);
}

// Same precondition as SetVector: the named property must exist on the node.
void SetBool(KFbxNode& node, const char* name) {
    node.GetProperties().FindProperty(name)->SetValueFromBool(true);
}

// A node with every pivot and limit set to its own value comes back from
// 5.8 as from FBX 6.
TEST(KFbxWriterFbx, PivotsAndLimitsSurvive) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxNode* node = manager.CreateKFbxNode("Pivoted");
    node->SetNodeAttribute(manager.CreateKFbxNull());  // what a model without one reads as
    scene->GetRootNode()->AddChild(node);
    // Every field gets distinct numbers, so values landing in the wrong field show up as a
    // difference.
    SetVector(*node, "RotationOffset", 1, 2, 3);
    SetVector(*node, "RotationPivot", 4, 5, 6);
    SetVector(*node, "ScalingOffset", 7, 8, 9);
    SetVector(*node, "ScalingPivot", 10, 11, 12);
    SetVector(*node, "PreRotation", 13, 14, 15);
    SetVector(*node, "PostRotation", 16, 17, 18);
    SetVector(*node, "TranslationMin", -1, -2, -3);
    SetVector(*node, "RotationMax", 30, 40, 50);
    SetVector(*node, "ScalingMin", 0.5, 0.25, 0.125);
    // Only one axis flag per group is set, so the neighbouring flags must also read back
    // unchanged.
    for (const char* flag : {"TranslationActive", "TranslationMinY", "RotationActive",
                             "RotationMaxZ", "ScalingActive", "ScalingMinX"})
        SetBool(*node, flag);
    node->GetProperties().FindProperty("RotationOrder")->SetValueFromInt(5);
    node->GetProperties().FindProperty("AxisLen")->SetValueFromDouble(2.5);
    const std::string path = TempPath("pivots.fbx");
    ASSERT_EQ(Export(manager, *scene, eKFbxWriterFbxAscii, path), "");
    const std::string expected = ImportDescription(path);
    // Confirms that the FBX 6 description really carries the values set, so matching it is
    // meaningful. The order value 5 is expected to read back as "Euler ZYX".
    for (const char* value : {"RotationPivot={4.000000,5.000000,6.000000}", "TranslationMinY=True",
                              "RotationOrder=Euler ZYX", "ScalingMin={0.500000,0.250000,0.125000}"})
        EXPECT_NE(expected.find(value), std::string::npos) << value;
    for (int format : {eKFbxWriterFbx5Ascii, eKFbxWriterFbx5Binary}) {
        ASSERT_EQ(Export(manager, *scene, format, path), "");
        EXPECT_EQ(FirstDifference(ImportDescription(path), expected), "") << format;
    }
    std::remove(path.c_str());
}

// The defaults stand for a file that could not be opened: "<open failed>" makes every substring
// search fail, and the numbers stay 0.
struct Written {
    std::string dump = "<open failed>";
    int sections = 0;
    int version = 0;
    bool binary = false;
};

// When ProjectOpen fails, the defaults are returned unchanged.
Written DumpFile(const std::string& path) {
    Written w;
    KFbx f;
    KFbxHeaderRecord h;
    if (!f.ProjectOpen(path.c_str(), &h)) return w;
    w.sections = f.ProjectGetSectionCount();
    w.version = h.mFileVersion;
    w.binary = f.IsBinary();
    w.dump = DumpText(f);
    return w;
}

// The file has the version 5 layout: Properties blocks of one field per
// property, Pivots and Limits, no Relations, no summary section.
TEST(KFbxWriterFbx, FilesHaveTheVersion5Layout) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxNode* node = manager.CreateKFbxNode("Box");
    scene->GetRootNode()->AddChild(node);
    // Expected later in the dump as "Lcl Translation: 1, 2, 3".
    node->SetDefaultT(KgeTVector(1.0, 2.0, 3.0));
    // Expected in the dump as the field "TranslationOffset: 7, 8, 9".
    SetVector(*node, "RotationOffset", 7, 8, 9);
    // With only MinY enabled, the checks expect "TYDefault: 1, -2, 0, 0" while "TXDefault: 0, 0,
    // 0, 0" stays all zero.
    SetVector(*node, "TranslationMin", 0, -2, 0);
    SetBool(*node, "TranslationMinY");
    scene->AddMaterial(manager.CreateKFbxMaterial("Red"));
    const std::string path = TempPath("layout.fbx");
    for (int format : {eKFbxWriterFbx5Ascii, eKFbxWriterFbx5Binary}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(Export(manager, *scene, format, path), "");
        const Written w = DumpFile(path);
        const std::string& dump = w.dump;
        EXPECT_EQ(w.version, 5800);
        // The binary flag must match the format asked for, so the ASCII and binary writers cannot
        // be swapped unnoticed.
        EXPECT_EQ(w.binary, format == eKFbxWriterFbx5Binary);
        EXPECT_EQ(w.sections, 1);
        // No FBX 6 style "Properties60" block may appear.
        EXPECT_EQ(dump.find("Properties60"), std::string::npos);
        EXPECT_EQ(dump.find("Relations"), std::string::npos);
        EXPECT_NE(dump.find("Lcl Translation: 1, 2, 3"), std::string::npos) << dump;
        for (const char* field :
             {"Pivots:", "Limits:", "PivotEnabled: 1", "TranslationOffset: 7, 8, 9",
              "TYDefault: 1, -2, 0, 0", "TXDefault: 0, 0, 0, 0", "Properties:", "Version: 100",
              "Material: \"Material::Red\""})
            EXPECT_NE(dump.find(field), std::string::npos) << field;
    }
    std::remove(path.c_str());
}

}  // namespace
