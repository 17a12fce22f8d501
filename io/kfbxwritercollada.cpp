// The COLLADA writer: output, the document frame and the visual scene's node
// tree.
#include "io/kfbxwritercollada.h"

#include <charconv>
#include <cstdarg>
#include <cstring>

#include "base/kalloc.h"
#include "base/kprogress.h"
#include "io/kfbxwritercolladainternal.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxlink.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxskeleton.h"

namespace kcollada {

// Only Close flushes the buffer; this just releases the file handle.
Output::~Output() {
    if (mFile) fclose(mFile);
}

// Opening resets the fill level and the failure flag, so an Output can be opened again after
// Close; a failed fopen leaves mFailed set.
bool Output::Open(const char* path) {
    mFile = fopen(path, "wb");
    mUsed = 0;
    mFailed = !mFile;
    return mFile != nullptr;
}

// A write error from any earlier Flush sticks, so Close still answers false even when fclose
// succeeds. Clearing mFile makes a second Close return true at once.
bool Output::Close() {
    if (!mFile) return true;
    Flush();
    mFailed = fclose(mFile) != 0 || mFailed;
    mFile = nullptr;
    return !mFailed;
}

// A short write sets the failure but still empties the buffer, so later output carries on and only
// Failed or Close report the loss.
void Output::Flush() {
    if (mUsed && mFile && fwrite(mBuffer, 1, mUsed, mFile) != mUsed) mFailed = true;
    mUsed = 0;
}

// Flushes first when `bytes` more would not fit after mUsed. It does not check that `bytes` fits
// an empty buffer, so callers only ask for small fixed amounts or, for text, at most half the
// buffer.
void Output::Room(size_t bytes) {
    if (mUsed + bytes > sizeof mBuffer) Flush();
}

// Text longer than half the buffer is written straight to the file, after the buffered bytes are
// flushed so the output stays in order. Shorter text is copied in, with a flush first when it
// would overflow.
Output& Output::operator<<(const char* text) {
    size_t n = strlen(text);
    if (n > sizeof mBuffer / 2) {
        Flush();
        if (mFile && fwrite(text, 1, n, mFile) != n) mFailed = true;
        return *this;
    }
    Room(n);
    memcpy(mBuffer + mUsed, text, n);
    mUsed += n;
    return *this;
}

// Sixteen bytes cover any int in decimal, sign included. to_chars writes in place, and its end
// pointer becomes the new fill level.
Output& Output::operator<<(int value) {
    Room(16);
    mUsed = size_t(std::to_chars(mBuffer + mUsed, mBuffer + sizeof mBuffer, value).ptr - mBuffer);
    return *this;
}

// std::to_chars without a format gives the shortest text that reads back as the same double, which
// fits in the 32 bytes reserved.
Output& Output::operator<<(double value) {
    Room(32);
    if (!(value == value) || value - value != 0.0) value = 0.0;  // NaN and infinities
    if (value == 0.0) value = 0.0;                               // no "-0"
    mUsed = size_t(std::to_chars(mBuffer + mUsed, mBuffer + sizeof mBuffer, value).ptr - mBuffer);
    return *this;
}

// Only the four characters that matter inside double-quoted attributes and text are escaped. Bytes
// below 0x20, tab and newline included, become '_', and bytes from 0x80 pass unchanged. Every
// other character goes out as a one-character string through `one`.
Output& Output::Escaped(const char* text) {
    char one[2] = {0, 0};
    for (; *text; ++text) {
        switch (*text) {
            case '&':
                *this << "&amp;";
                break;
            case '<':
                *this << "&lt;";
                break;
            case '>':
                *this << "&gt;";
                break;
            case '"':
                *this << "&quot;";
                break;
            default:
                // Control characters have no place in XML text.
                one[0] = static_cast<unsigned char>(*text) < 0x20 ? '_' : *text;
                *this << one;
        }
    }
    return *this;
}

// The context owns the id strings that MakeNodeIds allocates.
WriteContext::~WriteContext() {
    for (KString* id : mNodeIds) KDelete(id);
}

// Each call adds one line to mWarnings; WriteScene later splits them at newlines into separate
// writer warnings.
void WriteContext::Warn(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    AppendLine(mWarnings, text, format, args);
    va_end(args);
}

// A node that is not in the context gets an empty string instead of an index into mNodeIds.
const char* WriteContext::NodeId(const KFbxNode* node) const {
    int i = NodeIndex(node);
    return i >= 0 ? mNodeIds[i]->Buffer() : "";
}

// Sixteen space-separated values. For example, a toolkit translation stored in m[3][0..2] lands as
// the fourth value of each of the first three rows.
void WriteMatrix(Output& out, const double m[4][4]) {
    // The document's matrices are column-vector matrices written row by row:
    // the transpose of the toolkit's row-vector matrices.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) out << (row || col ? " " : "") << m[col][row];
}

// A node passes only with no pivots or rotations in use and Euler XYZ order. Only passing nodes
// are written as separate translate, rotate and scale elements and have their transform curves
// written.
bool PlainTransform(const KFbxNode& node) {
    return node.GetPivotsInUse() == 0 && node.GetRotationsInUse() == 0 &&
           node.GetRotationOrder(KFbxNode::eSOURCE_SET) == eEULER_XYZ;
}

}  // namespace kcollada

using namespace kcollada;

namespace {

// The ids given so far, for checking that a new one is free.
class IdSet {
  public:
    // eTaken leaves the set unchanged, so the caller can edit the same string and try again.
    enum EResult { eInserted, eTaken, eOutOfMemory };
    // Open addressing with linear probing over a power-of-two slot array that is kept at most half
    // full. The load check grows the table before the probe, so an empty slot always exists and
    // the loop ends. For example, with 64 slots holding 32 ids, the 33rd gives 66 > 64 and the
    // table grows to 128. Only the pointer is stored, so the string must outlive the set and not
    // change while stored.
    EResult Insert(const KString* id) {
        if ((mCount + 1) * 2 > mSlots.GetCount() && !Grow()) return eOutOfMemory;
        size_t mask = size_t(mSlots.GetCount()) - 1;
        for (size_t i = Hash(*id) & mask;; i = (i + 1) & mask) {
            if (!mSlots[int(i)]) return mSlots[int(i)] = id, ++mCount, eInserted;
            if (*mSlots[int(i)] == *id) return eTaken;
        }
    }

  private:
    // A byte-by-byte xor-and-multiply hash; Insert masks it down to the slot count.
    static size_t Hash(const KString& text) {
        size_t h = 14695981039346656037ull;
        for (const char* p = text.Buffer(); *p; ++p) h = (h ^ uint8_t(*p)) * 1099511628211ull;
        return h;
    }
    // The table starts at 64 slots and doubles, keeping the count a power of two for the mask.
    // Rehashing goes through Insert. That call cannot grow again or answer eTaken, because the old
    // ids are distinct and fill at most a quarter of the new table.
    bool Grow() {
        KFbxArray<const KString*> old = std::move(mSlots);
        if (!mSlots.SetCount(old.IsEmpty() ? 64 : old.GetCount() * 2, nullptr)) return false;
        mCount = 0;
        for (const KString* id : old)
            if (id) Insert(id);
        return true;
    }
    KFbxArray<const KString*> mSlots;
    int mCount = 0;
};

// An XML id made of the node's name: letters, digits, '_', '-' and '.',
// starting with a letter or '_', numbered when taken.
bool MakeNodeIds(WriteContext& c) {
    // Each id is added to c.mNodeIds before its uniqueness check, one per node in the order of
    // c.mNodes, and NodeId looks them up by the node's index.
    IdSet taken;
    for (KFbxNode* node : c.mNodes) {
        KString name = node->GetNameOnly();
        KString id;
        for (const char* p = name.Buffer(); *p; ++p) {
            char ch = *p;
            // Digits, '-' and '.' count only once the id has a character, so an id never starts
            // with one: "3D-box" becomes "_D-box". Every other byte, including each byte of a
            // non-ASCII character, becomes '_'.
            bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' ||
                      (id.GetLen() > 0 && ((ch >= '0' && ch <= '9') || ch == '-' || ch == '.'));
            id += ok ? ch : '_';
        }
        // An empty name gives "node".
        if (id.IsEmpty()) id = "node";
        KString* stored = KNew<KString>(id);
        if (!stored || c.mNodeIds.Add(stored) < 0) return KDelete(stored), false;
        IdSet::EResult result;
        // A taken id gets "_1", "_2" and so on appended to the cleaned name until one is free. A
        // second "arm" becomes "arm_1", and a later node really named "arm_1" then becomes
        // "arm_1_1".
        for (int n = 1; (result = taken.Insert(stored)) == IdSet::eTaken; ++n) {
            char suffix[16];
            snprintf(suffix, sizeof suffix, "_%d", n);
            *stored = id;
            *stored += suffix;
        }
        // On running out of memory, the stored id stays in mNodeIds, where the context's
        // destructor frees it.
        if (result == IdSet::eOutOfMemory) return false;
    }
    return true;
}

// Listed as translate, rotateZ, rotateY, rotateX and scale under the document's column-vector
// convention, a point is scaled first, then rotated about X, Y and Z, then translated, which is
// Euler XYZ. Any other node falls back to one matrix of its local transform.
void WriteTransform(WriteContext& c, KFbxNode& node) {
    Output& out = c.mOut;
    if (!PlainTransform(node)) {
        KgeMatrix44 m = node.GetLocalTransform();
        out << "<matrix sid=\"transform\">";
        WriteMatrix(out, m.mData);
        out << "</matrix>\n";
        return;
    }
    KgeTVector t = node.GetDefaultT(), r = node.GetDefaultR(), s = node.GetDefaultS();
    out << "<translate sid=\"translate\">" << t[0] << " " << t[1] << " " << t[2]
        << "</translate>\n";
    out << "<rotate sid=\"rotateZ\">0 0 1 " << r[2] << "</rotate>\n";
    out << "<rotate sid=\"rotateY\">0 1 0 " << r[1] << "</rotate>\n";
    out << "<rotate sid=\"rotateX\">1 0 0 " << r[0] << "</rotate>\n";
    out << "<scale sid=\"scale\">" << s[0] << " " << s[1] << " " << s[2] << "</scale>\n";
}

// One instance is chosen by attribute: a mesh first, then a camera, then a light. A mesh goes
// through its skin controller when IsSkinned says so, else through its geometry. Skeleton and null
// nodes need no instance and stay silent; any other attribute only adds a warning.
void WriteInstance(WriteContext& c, KFbxNode& node) {
    Output& out = c.mOut;
    const char* id = c.NodeId(&node);
    KFbxNodeAttribute* attribute = node.GetNodeAttribute();
    if (KFbxMesh* mesh = node.GetMesh()) {
        bool skinned = IsSkinned(c, *mesh);
        // The url is the node's id behind a prefix per library, so a node's mesh, skin, camera or
        // light is found under the node's own id.
        out << (skinned ? "<instance_controller url=\"#skin-" : "<instance_geometry url=\"#geom-")
            << id << "\">\n";
        if (skinned) WriteSkeletonRoots(c, *mesh);
        WriteBindMaterial(c, *mesh);
        out << (skinned ? "</instance_controller>\n" : "</instance_geometry>\n");
    } else if (node.GetCamera()) {
        out << "<instance_camera url=\"#camera-" << id << "\"/>\n";
    } else if (node.GetLight()) {
        out << "<instance_light url=\"#light-" << id << "\"/>\n";
    } else if (attribute && !node.GetSkeleton() && !node.GetNull()) {
        c.Warn("Node \"%s\": its %s attribute is left out", node.GetNameOnly().Buffer(),
               attribute->GetTypeName());
    }
}

// The id doubles as sid, and animation targets such as "arm/translate.X" name the node by it. The
// id needs no escaping because MakeNodeIds limits its characters; the raw name does. Children are
// nested depth-first, so the recursion depth follows the hierarchy.
void WriteNode(WriteContext& c, KFbxNode& node) {
    Output& out = c.mOut;
    const char* id = c.NodeId(&node);
    out << "<node id=\"" << id << "\" sid=\"" << id << "\" name=\"";
    out.Escaped(node.GetNameOnly().Buffer())
        << "\"" << (node.GetSkeleton() ? " type=\"JOINT\"" : "") << ">\n";
    WriteTransform(c, node);
    WriteInstance(c, node);
    for (int i = 0; i < node.GetChildCount(); ++i) WriteNode(c, *node.GetChild(i));
    out << "</node>\n";
}

// The scene root itself is not written; its children become the top-level nodes. The ambient node
// appears only for a non-black colour, and alpha is ignored.
void WriteVisualScene(WriteContext& c) {
    Output& out = c.mOut;
    out << "<library_visual_scenes>\n<visual_scene id=\"scene\" name=\"scene\">\n";
    KFbxNode* root = c.mScene.GetRootNode();
    for (int i = 0; i < root->GetChildCount(); ++i) WriteNode(c, *root->GetChild(i));
    KgeRGBAVector ambient = c.mScene.GetGlobalLightSettings().GetAmbientColor();
    if (ambient[0] != 0 || ambient[1] != 0 || ambient[2] != 0)
        out << "<node id=\"AmbientLight\" name=\"AmbientLight\">"
               "<instance_light url=\"#light-ambient\"/></node>\n";
    out << "</visual_scene>\n</library_visual_scenes>\n"
           "<scene><instance_visual_scene url=\"#scene\"/></scene>\n";
}

// Every node is registered and given an id, and the materials are collected, before anything goes
// to the output. A failure there returns false with nothing written. The four progress steps run
// under the Begin(5) of WriteScene. Cancellation is checked only around the geometry, and a cancel
// returns false with the document unfinished.
bool WriteDocument(WriteContext& c) {
    KProgress& progress = KProgress::Get();
    Output& out = c.mOut;
    KBlockArrayOf<KFbxNode*> nodes;
    if (!c.mScene.FillNodeArray(nodes)) return false;
    for (int i = 0; i < nodes.GetCount(); ++i)
        if (!c.AddNode(nodes[i])) return false;
    if (!MakeNodeIds(c) || !CollectMaterials(c)) return false;
    // The header states fixed units and axis, centimetres (0.01 m) and Y up; no values are
    // converted.
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
           "<asset><contributor><authoring_tool>Norvex FBX toolkit</authoring_tool></contributor>"
           "<created>2000-01-01T00:00:00</created><modified>2000-01-01T00:00:00</modified>"
           "<unit name=\"centimeter\" meter=\"0.01\"/><up_axis>Y_UP</up_axis></asset>\n";
    progress.Step("Writing materials");
    WriteImagesEffectsMaterials(c);
    progress.Step("Writing geometry");
    if (progress.IsCancelled()) return false;
    WriteGeometries(c);
    if (progress.IsCancelled()) return false;
    WriteControllers(c);
    WriteCamerasLights(c);
    progress.Step("Writing animation");
    WriteAnimations(c);
    progress.Step("Writing nodes");
    WriteVisualScene(c);
    out << "</COLLADA>\n";
    return true;
}

}  // namespace

KFbxWriterCollada::KFbxWriterCollada(KFbxSdkManager& manager) : KFbxWriter(manager) {}

// Destroying the writer closes any open file through FileClose, which flushes its buffer.
KFbxWriterCollada::~KFbxWriterCollada() {
    if (mOutput) FileClose();
}

// Any previous file is closed first. On failure the writer is left with no output, so IsFileOpen
// answers false.
bool KFbxWriterCollada::FileCreate(const char* path) {
    if (mOutput) FileClose();
    mOutput = KNew<Output>();
    if (!mOutput || !mOutput->Open(path)) {
        GetError().SetLastError(eFileNotCreated, "Cannot create %s", path);
        KDelete(mOutput);
        mOutput = nullptr;
        return false;
    }
    return true;
}

// Any failure of the buffered writes or of the close is reported as a disk-space error.
bool KFbxWriterCollada::FileClose() {
    if (!mOutput) return true;
    bool ok = mOutput->Close();
    KDelete(mOutput);
    mOutput = nullptr;
    if (!ok) GetError().SetLastError(eOutOfDiskSpace, "Cannot write the COLLADA document");
    return ok;
}

KStreamOptions* KFbxWriterCollada::GetWriteOptions() {
    return KNew<KStreamOptionsFbx>();
}

namespace {

// True when any deformer on the mesh is a cluster.
bool HasClusters(KFbxMesh& mesh) {
    for (int i = 0; i < mesh.GetDeformerCount(); ++i)
        if (mesh.GetDeformer(i)->GetKind() == KFbxDeformer::eCLUSTER) return true;
    return false;
}

}  // namespace

// Walks the whole hierarchy. A mesh gets clusters only when it has links and no cluster at all,
// one cluster per link. Each cluster goes into mLinkClusters and its mesh into mLinkedMeshes at
// the same index, so RestoreScene can pair them. A cluster that could not be recorded is destroyed
// at once; one recorded before a later step fails is left for RestoreScene.
bool KFbxWriterCollada::AddClustersForLinks(KFbxNode& node) {
    KFbxMesh* mesh = node.GetMesh();
    if (mesh && mesh->GetLinkCount() > 0 && !HasClusters(*mesh)) {
        for (int i = 0; i < mesh->GetLinkCount(); ++i) {
            KFbxLink* link = mesh->GetLink(i);
            KFbxDeformer* cluster = GetSdkManager().CreateKFbxDeformer("", "cluster");
            if (!cluster) return false;
            const bool kept = mLinkClusters.Add(cluster) >= 0;
            if (!kept) GetSdkManager().DestroyKFbxDeformer(cluster);
            if (!kept || mLinkedMeshes.Add(mesh) < 0 || !cluster->CopyFrom(*link) ||
                mesh->AddDeformer(cluster) < 0)
                return false;
        }
    }
    for (int i = 0; i < node.GetChildCount(); ++i)
        if (!AddClustersForLinks(*node.GetChild(i))) return false;
    return true;
}

bool KFbxWriterCollada::PrepareScene(KFbxScene& scene, KStreamOptions*) {
    if (AddClustersForLinks(*scene.GetRootNode())) return true;
    GetError().SetLastError(eUnidentifiedError, "Out of memory preparing the skins of links");
    return false;
}

void KFbxWriterCollada::RestoreScene(KFbxScene&) {
    for (int i = 0; i < mLinkClusters.GetCount(); ++i) {
        KFbxDeformer* cluster = mLinkClusters[i];
        // The index check covers a cluster whose mesh could not be recorded; that cluster is only
        // destroyed.
        if (i < mLinkedMeshes.GetCount()) {
            KFbxMesh* mesh = mLinkedMeshes[i];
            // Scanning backwards keeps the indices still to be visited valid when a deformer is
            // removed.
            for (int d = mesh->GetDeformerCount() - 1; d >= 0; --d)
                if (mesh->GetDeformer(d) == cluster) mesh->RemoveDeformer(d);
        }
        GetSdkManager().DestroyKFbxDeformer(cluster);
    }
    mLinkClusters.Clear();
    mLinkedMeshes.Clear();
}

// Needs a file opened by FileCreate and options of the FBX stream kind. Warnings are passed on
// even when the write fails.
bool KFbxWriterCollada::WriteScene(KFbxScene& scene, KStreamOptions* options) {
    if (!options || !options->IsA(&KStreamOptionsFbx::ClassInfo)) {
        GetError().SetLastError(eStreamOptionsNotSet, "The options are not FBX stream options");
        return false;
    }
    if (!mOutput) {
        GetError().SetLastError(eFileNotOpened, "No file is open to write");
        return false;
    }
    KProgress& progress = KProgress::Get();
    progress.Begin(5, "Writing COLLADA document");
    WriteContext c(scene, *mOutput, *static_cast<KStreamOptionsFbx*>(options));
    bool ok = WriteDocument(c);
    progress.End();
    if (!c.mWarnings.IsEmpty()) {
        // Each line becomes one warning of the writer.
        KString line;
        // Each newline ends a warning, and the terminating NUL passes on the last line before the
        // loop stops.
        for (const char* p = c.mWarnings.Buffer();; ++p) {
            if (*p == '\n' || !*p) {
                AddWarning(line.Buffer());
                line = "";
                if (!*p) break;
            } else {
                line += *p;
            }
        }
    }
    // Cancellation is checked first, because WriteDocument also answers false when cancelled.
    if (progress.IsCancelled()) {
        GetError().SetLastError(eUnidentifiedError, "Operation canceled");
        return false;
    }
    // WriteDocument answers false on allocation failures, which are reported as memory errors. A
    // complete document whose bytes did not reach the file is reported as a disk error.
    if (!ok || mOutput->Failed()) {
        GetError().SetLastError(ok ? eOutOfDiskSpace : eUnidentifiedError,
                                ok ? "Cannot write the COLLADA document"
                                   : "Out of memory writing the COLLADA document");
        return false;
    }
    return true;
}

KFbxWriter* KFbxCreateWriterCollada(KFbxSdkManager& manager) {
    return KNew<KFbxWriterCollada>(manager);
}
