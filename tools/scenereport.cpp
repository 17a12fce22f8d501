/*
 * Builds the SceneReport that `fbxtool info` prints, in three passes that each fill their own part
 * of the record. CollectFileFacts opens the file's header directly. CollectImporterFacts reads the
 * version, default camera resolution and takes from an importer. CollectSceneFacts walks the
 * imported scene's node tree and counts its objects. CollectImporterFacts should run before
 * CollectSceneFacts, because the "takes" count prefers the takes the importer reported.
 * FormatReportText and FormatReportJson then turn the finished record into text or JSON without
 * changing it.
 */
#include "tools/scenereport.h"

#include <cstdio>

#include "io/fbxfile/kfbx.h"
#include "io/kfbximporter.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxgenericobject.h"
#include "scene/kfbxgeometry.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnodeattribute.h"
#include "scene/kfbxscene.h"

namespace {

// Plural count names of the attribute kinds, by attribute type.
const char* const kKindNames[] = {
    "unidentified",    "null",  "marker",           "skeleton", "mesh", "nurb", "patch", "camera",
    "camera switcher", "light", "optical reference"};
// Indexed by attribute type like kKindNames, so both arrays must keep the same length and order;
// index 0 is never printed as a count.
const char* const kKindCounts[] = {"unidentified",     "nulls",  "markers",           "skeletons",
                                   "meshes",           "nurbs",  "patches",           "cameras",
                                   "camera switchers", "lights", "optical references"};
// The length comes from kKindNames; KindOf and Walk treat any attribute type outside 0 to
// kKindCount - 1 as unknown.
constexpr int kKindCount = int(sizeof kKindNames / sizeof kKindNames[0]);

// Returns the kind name for the attribute type, adding the attribute's own type name in
// parentheses when it differs from the kind other than by letter case: a skeleton whose type name
// is "LimbNode" becomes "skeleton (LimbNode)", while a mesh named "Mesh" stays "mesh". No
// attribute gives "none", and an out-of-range type gives "unidentified".
std::string KindOf(const KFbxNodeAttribute* attribute) {
    if (!attribute) return "none";
    int type = attribute->GetAttributeType();
    std::string kind = type >= 0 && type < kKindCount ? kKindNames[type] : "unidentified";
    const char* typeName = attribute->GetTypeName();
    if (typeName && *typeName && kind != typeName) {
        std::string lower = typeName;
        // ASCII-only lowercasing, so the comparison with the lowercase kind ignores case without
        // depending on the locale.
        for (char& c : lower) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lower != kind) kind += std::string(" (") + typeName + ")";
    }
    return kind;
}

// Depth-first, pre-order walk that appends one report node per visited node while counting every
// node as a model, attributes by kind, and deformers.
struct Walk {
    SceneReport& report;
    int kinds[kKindCount] = {};
    int models = 0, deformers = 0;

    void Visit(KFbxNode* node, int depth) {
        KFbxNodeAttribute* attribute = node->GetNodeAttribute();
        report.nodes.push_back({depth, node->GetNameOnly().Buffer(), KindOf(attribute)});
        ++models;
        if (attribute) {
            int type = attribute->GetAttributeType();
            if (type >= 0 && type < kKindCount) ++kinds[type];
            // Only mesh, NURBS and patch attributes are cast to KFbxGeometry to add their deformer
            // counts.
            if (type == KFbxNodeAttribute::eMESH || type == KFbxNodeAttribute::eNURB ||
                type == KFbxNodeAttribute::ePATCH)
                deformers += static_cast<KFbxGeometry*>(attribute)->GetDeformerCount();
        }
        // Children go one level deeper; callers start at depth 0 for the root's children, so the
        // root itself is never listed.
        for (int i = 0; i < node->GetChildCount(); ++i) Visit(node->GetChild(i), depth + 1);
    }
};

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string Format(const char* format, double a, double b) {
    char text[128];  // two doubles at full precision and the words around them
    // A longer result is cut to the 127 characters that fit the buffer.
    snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string VersionText(int version) {
    char text[32];
    // Splits the packed version back into major.minor.revision: 6100 gives 6, 61 % 10 = 1 and 0,
    // so "6.1.0"; 5800 gives "5.8.0".
    snprintf(text, sizeof text, "%d.%d.%d", version / 1000, version / 100 % 10, version % 100);
    return text;
}

}  // namespace

// Opens the file through KFbx, records version, encoding, creator and section count, and closes it
// again. On failure, `error` holds the last error string with its detail in parentheses, and the
// report keeps only its path.
bool CollectFileFacts(SceneReport& report, const char* path, const char* password,
                      std::string& error) {
    report.path = path;
    KFbx fbx;
    if (password) fbx.SetPassword(password);
    KFbxHeaderRecord header;
    if (!fbx.ProjectOpen(path, &header)) {
        error = std::string(fbx.GetError().GetLastErrorString()) + " (" +
                fbx.GetError().GetLastErrorDetail() + ")";
        return false;
    }
    report.version = fbx.GetVersion();
    // Encryption is tested first, so an encrypted file is reported as "binary, encrypted" whatever
    // IsBinary says.
    report.encoding = fbx.IsEncrypted() ? "binary, encrypted" : fbx.IsBinary() ? "binary" : "ascii";
    report.creator = header.mCreator;
    report.sections = fbx.ProjectGetSectionCount();
    fbx.ProjectClose();
    return true;
}

void CollectImporterFacts(SceneReport& report, KFbxImporter& importer) {
    int major, minor, revision;
    importer.GetFileVersion(major, minor, revision);
    // A major version of 0 or less keeps the version CollectFileFacts read from the header.
    if (major > 0) report.version = major * 1000 + minor * 100 + revision;
    KString camera, mode;
    report.hasResolution =
        importer.GetDefaultRenderResolution(camera, mode, report.width, report.height);
    report.camera = camera.Buffer();
    report.resolutionMode = mode.Buffer();
    std::string current = importer.GetCurrentTakeName();
    // Cleared so a second call replaces the takes instead of appending to them.
    report.takes.clear();
    for (int i = 0; i < importer.GetTakeCount(); ++i) {
        const KStreamTakeInfo* take = importer.GetTakeInfo(i);
        SceneReport::Take t;
        t.name = take->mName.Buffer();
        t.start = take->mLocalStart.GetSecondDouble();
        t.stop = take->mLocalStop.GetSecondDouble();
        t.referenceStart = take->mReferenceStart.GetSecondDouble();
        t.referenceStop = take->mReferenceStop.GetSecondDouble();
        // A take is current when its name equals the importer's current take name as a string.
        t.current = current == take->mName.Buffer();
        report.takes.push_back(t);
    }
}

void CollectSceneFacts(SceneReport& report, KFbxScene& scene) {
    Walk walk{report};
    report.nodes.clear();
    KFbxNode* root = scene.GetRootNode();
    // Only the root's children are visited, at depth 0; a scene without a root node yields no
    // nodes and zero models.
    for (int i = 0; root && i < root->GetChildCount(); ++i) walk.Visit(root->GetChild(i), 0);
    // Resets the counts with "models" first. The kinds, skipping "unidentified" at index 0, follow
    // only when non-zero, while materials, textures, deformers and poses are always listed.
    report.counts = {{"models", walk.models}};
    for (int type = 1; type < kKindCount; ++type)
        if (walk.kinds[type]) report.counts.push_back({kKindCounts[type], walk.kinds[type]});
    report.counts.push_back({"materials", scene.GetMaterialCount()});
    report.counts.push_back({"textures", scene.GetTextureCount()});
    report.counts.push_back({"deformers", walk.deformers});
    report.counts.push_back({"poses", scene.GetPoseCount()});
    // The generic objects of the characters, constraints and control-sets
    // family and the scene information, when the scene has them.
    int constraints = 0, characters = 0;
    // Generic objects of the constraint kind are split by IsCharacter between characters and other
    // constraints.
    for (int i = 0; i < scene.GetGenericObjectCount(KFbxGenericObject::eCONSTRAINT); ++i) {
        if (scene.GetGenericObject(KFbxGenericObject::eCONSTRAINT, i)->IsCharacter())
            ++characters;
        else
            ++constraints;
    }
    const std::pair<const char*, int> generic[] = {
        {"constraints", constraints},
        {"characters", characters},
        {"control set plugs", scene.GetGenericObjectCount(KFbxGenericObject::eCONTROL_SET_PLUG)},
        {"character poses", scene.GetGenericObjectCount(KFbxGenericObject::eCHARACTER_POSE)},
        {"scene info", scene.GetSceneInfo() ? 1 : 0}};
    // These entries are listed only when non-zero; "scene info" is 1 when the scene has scene
    // information.
    for (const auto& [kind, count] : generic)
        if (count) report.counts.push_back({kind, count});
    int takes = int(report.takes.size());
    // Uses the importer's take list when CollectImporterFacts found any takes, and otherwise the
    // scene's own take count.
    report.counts.push_back({"takes", takes ? takes : scene.GetTakeInfoCount()});
}

std::string FormatReportText(const SceneReport& r) {
    std::string out = "file: " + r.path + "\n";
    out += "version: " + VersionText(r.version) + "\nencoding: " + r.encoding + "\n";
    out += "creator: " + (r.creator.empty() ? std::string("(none)") : r.creator) + "\n";
    out += "sections: " + std::to_string(r.sections) + "\n";
    out += "default camera resolution: ";
    out += r.hasResolution ? r.camera + ", " + r.resolutionMode + ", " +
                                 Format("%gx%g", r.width, r.height) + "\n"
                           : "(none)\n";
    out += "objects:\n";
    for (const auto& [kind, count] : r.counts)
        out += "  " + kind + ": " + std::to_string(count) + "\n";
    out += "nodes:\n";
    for (const SceneReport::Node& n : r.nodes)
        out += std::string(2 + 2 * n.depth, ' ') + n.name + " [" + n.kind + "]\n";
    out += "takes:\n";
    for (const SceneReport::Take& t : r.takes)
        out += "  " + t.name + ": " + Format("local %g s to %g s", t.start, t.stop) +
               Format(", reference %g s to %g s", t.referenceStart, t.referenceStop) +
               (t.current ? " (current)" : "") + "\n";
    return out;
}

std::string FormatReportJson(const SceneReport& r) {
    std::string out =
        "{\"file\": " + JsonText(r.path) + ", \"version\": " + JsonText(VersionText(r.version)) +
        ", \"encoding\": " + JsonText(r.encoding) + ", \"creator\": " + JsonText(r.creator) +
        ", \"sections\": " + std::to_string(r.sections) + ",\n \"resolution\": ";
    // %.17g writes enough digits for the doubles to read back as the same values, unlike the %g
    // used by the text form.
    out += r.hasResolution ? "{\"camera\": " + JsonText(r.camera) +
                                 ", \"mode\": " + JsonText(r.resolutionMode) +
                                 Format(", \"width\": %.17g, \"height\": %.17g}", r.width, r.height)
                           : "null";
    // Counts become one JSON object keyed by their names, in the order CollectSceneFacts added
    // them.
    out += ",\n \"counts\": {";
    for (size_t i = 0; i < r.counts.size(); ++i)
        out += (i ? ", " : "") + JsonText(r.counts[i].first) + ": " +
               std::to_string(r.counts[i].second);
    out += "},\n \"nodes\": [";
    for (size_t i = 0; i < r.nodes.size(); ++i)
        out += std::string(i ? ",\n  " : "\n  ") +
               "{\"depth\": " + std::to_string(r.nodes[i].depth) +
               ", \"name\": " + JsonText(r.nodes[i].name) +
               ", \"kind\": " + JsonText(r.nodes[i].kind) + "}";
    out += "],\n \"takes\": [";
    for (size_t i = 0; i < r.takes.size(); ++i)
        out += std::string(i ? ", " : "") + "{\"name\": " + JsonText(r.takes[i].name) +
               Format(", \"start\": %.17g, \"stop\": %.17g", r.takes[i].start, r.takes[i].stop) +
               Format(", \"reference_start\": %.17g, \"reference_stop\": %.17g",
                      r.takes[i].referenceStart, r.takes[i].referenceStop) +
               ", \"current\": " + (r.takes[i].current ? "true" : "false") + "}";
    return out + "]}\n";
}
