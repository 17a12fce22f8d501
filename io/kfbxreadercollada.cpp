// The COLLADA reader: opening, options, the read driver, the asset and the
// visual scene's node tree with its transforms and instances.
#include "io/kfbxreadercollada.h"

#include <cmath>
#include <cstdio>

#include "base/kalloc.h"
#include "base/kprogress.h"
#include "io/kfbxcolladainternal.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxskeleton.h"

using namespace kcollada;

KFbxReaderCollada::KFbxReaderCollada(KFbxSdkManager& manager) : KFbxReader(manager) {}

// FileClose releases the parsed document and any open file before the options are deleted. The
// options made by GetReadOptions belong to the reader and are deleted with it.
KFbxReaderCollada::~KFbxReaderCollada() {
    FileClose();
    KDelete(mOptions);
}

// Any earlier file is closed first, so reopening drops the old parsed document. The file's bytes
// stay owned by mFile until FileClose, and FileOpenMemory only records where they are, so parsing
// waits until GetReadOptions or Read calls Parse.
bool KFbxReaderCollada::FileOpen(const char* path) {
    FileClose();
    GetError().ClearLastError();
    if (!mFile.Open(path, "rb")) {
        GetError().SetLastError(eFileNotOpened, "Cannot open %s: %s", path, mFile.GetOpenError());
        return false;
    }
    return FileOpenMemory(mFile.GetData(), size_t(mFile.GetSize()));
}

bool KFbxReaderCollada::FileOpenMemory(const void* data, size_t size) {
    // A null buffer becomes an empty string of size 0, so mData is never null after an open. Parse
    // can then tell "no file is open" (mData null) apart from an empty document, which goes to the
    // parser with size 0.
    mData = data ? data : "";
    mSize = data ? size : 0;
    return true;
}

bool KFbxReaderCollada::FileClose() {
    // The document was built from mData, so it goes with the bytes. Setting mData to null makes a
    // later Parse report that no file is open.
    KDelete(mDocument);
    mDocument = nullptr;
    mData = nullptr;
    mSize = 0;
    if (mFile.IsOpen()) mFile.Close();
    return true;
}

// Parsing is lazy and happens once per open. GetReadOptions and Read both call this, and whichever
// comes second returns at once because mDocument is kept.
bool KFbxReaderCollada::Parse() {
    if (mDocument) return true;
    if (!mData) {
        GetError().SetLastError(eFileNotOpened, "No file is open to read");
        return false;
    }
    mDocument = KNew<Document>();
    KString why;
    // A null mDocument here means KNew failed, hence "out of memory". On a parse failure the
    // document is deleted and reset, so a later call parses again rather than reading a half-built
    // tree.
    if (!mDocument || !mDocument->Parse(mData, mSize, why)) {
        GetError().SetLastError(eFileCorrupted, "Not a COLLADA document we read: %s",
                                mDocument ? why.Buffer() : "out of memory");
        KDelete(mDocument);
        mDocument = nullptr;
        return false;
    }
    // Well-formed XML whose root is not <COLLADA> is refused, and the message names the root it
    // found.
    if (!Is(mDocument->Root(), "COLLADA")) {
        GetError().SetLastError(eFileCorrupted, "Not a COLLADA document: the root element is <%s>",
                                Name(mDocument->Root()));
        return false;
    }
    return true;
}

KStreamOptions* KFbxReaderCollada::GetReadOptions() {
    // The options are made on the first call and reused after that; the same object is handed back
    // each time.
    if (!mOptions && !(mOptions = KNew<KStreamOptionsFbx>())) {
        GetError().SetLastError(eUnidentifiedError, "Out of memory making the read options");
        return nullptr;
    }
    if (!Parse()) return nullptr;
    // The takes are cleared and rebuilt from the document on each call, so repeated calls never
    // pile up duplicates. The list holds at most the one take FindTake reports.
    mOptions->ClearTakes();
    KString take;
    if (FindTake(mDocument->Root(), take)) {
        if (!mOptions->AddTake(take.Buffer())) return nullptr;
        mOptions->SetCurrentTakeName(take.Buffer());
    }
    return mOptions;
}

namespace {

bool ReadDocument(ReadContext& c, const xmlNode* root) {
    KString take;
    bool animated = FindTake(root, take);
    if (!c.mIds.Build(root)) return c.OutOfMemory("the id index");
    if (!ReadAsset(c, root) || !ReadVisualScene(c, root)) return false;
    if (c.mOptions.GetOption(KStreamOptionsFbx::eLinks) && !BindSkins(c)) return false;
    if (animated && c.mOptions.GetOption(KStreamOptionsFbx::eAnimation)) {
        // A missing take info counts as selected. With options from GetReadOptions whose one take
        // has mSelect false, animations are skipped while the rest of the scene is still read.
        const KStreamTakeInfo* info = c.mOptions.GetTake(0);
        if ((!info || info->mSelect) && !ReadAnimations(c, root, take.Buffer())) return false;
    }
    return true;
}

}  // namespace

bool KFbxReaderCollada::Read(KFbxScene& scene, KStreamOptions* options) {
    GetError().ClearLastError();
    mWarnings.Clear();
    // The IsA check is what makes the static_cast in the ReadContext construction below sound; any
    // other options type is refused before the document is touched.
    if (!options || !options->IsA(&KStreamOptionsFbx::ClassInfo)) {
        GetError().SetLastError(eStreamOptionsNotSet, "The options are not FBX stream options");
        return false;
    }
    if (!Parse()) return false;
    // ReadDocument returns instead of leaving early, so End is reached on failure as well as on
    // success and the progress bracket always closes.
    KProgress& progress = KProgress::Get();
    progress.Begin(0, "Reading COLLADA document");
    ReadContext c(GetSdkManager(), scene, GetError(), mWarnings,
                  *static_cast<KStreamOptionsFbx*>(options));
    bool ok = ReadDocument(c, mDocument->Root());
    progress.End();
    return ok;
}

KFbxReader* KFbxCreateReaderCollada(KFbxSdkManager& manager) {
    return KNew<KFbxReaderCollada>(manager);
}

namespace kcollada {

// Leading blanks in <up_axis> are skipped and only four characters are compared. "Z_UP" gives 2
// and "X_UP" gives 0; anything else, "Y_UP" included, gives 1, matching the axis indexes x 0, y 1,
// z 2 that ApplyUpAxis tests.
bool ReadAsset(ReadContext& c, const xmlNode* root) {
    const xmlNode* asset = Child(root, "asset");
    const char* up = Text(Child(asset, "up_axis"));
    while (*up == ' ' || *up == '\n' || *up == '\t' || *up == '\r') ++up;
    c.mUpAxis = !strncmp(up, "Z_UP", 4) ? 2 : !strncmp(up, "X_UP", 4) ? 0 : 1;
    const xmlNode* unit = Child(asset, "unit");
    const char* meter = Attr(unit, "meter");
    if (meter) {
        // Only a meter value equal to 0.01 is silent. For example, meter="1" named "meter" warns
        // "1 m (meter)", since coordinates are kept as written and not rescaled.
        c.mMeter = atof(meter);
        if (c.mMeter != 0.01)
            c.Warn("The document's unit is %s m (%s); coordinates are kept in it, not scaled",
                   meter, Attr(unit, "name") ? Attr(unit, "name") : "unnamed");
    }
    return true;
}

}  // namespace kcollada

// Transforms ------------------------------------------------------------------------

namespace {

// The rotation of `degrees` about an axis, as a row-vector matrix.
KgeMatrix44 AxisRotation(double x, double y, double z, double degrees) {
    // A zero-length axis has no direction, so the default matrix is returned unchanged.
    KgeMatrix44 m;
    double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0) return m;
    x /= length, y /= length, z /= length;
    // The axis is normalised and the angle turned to radians for the axis-angle formula. For
    // example, axis (0,0,1) at 90 degrees gives s 1, co 0, t 1, so r rows are (0,-1,0), (1,0,0),
    // (0,0,1).
    double a = degrees * M_PI / 180.0, s = std::sin(a), co = std::cos(a), t = 1.0 - co;
    // Column-vector rotation R; the row-vector matrix is its transpose.
    double r[3][3] = {{co + x * x * t, x * y * t - z * s, x * z * t + y * s},
                      {y * x * t + z * s, co + y * y * t, y * z * t - x * s},
                      {z * x * t - y * s, z * y * t + x * s, co + z * z * t}};
    // Transposing makes the row vector (1,0,0) times m come out as (0,1,0), the same turn r gives
    // a column vector.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[j][i] = r[i][j];
    return m;
}

// v holds eye, interest and up, 3 numbers each. The right axis r is f cross up and the true up u
// is r cross f. Rows r, u and -f with eye as the translation row make local -Z look at the
// interest. For example, eye at the origin, interest (0,0,-1) and up (0,1,0) give the identity.
KgeMatrix44 LookAt(const double* v) {
    KgeTVector eye(v[0], v[1], v[2]), interest(v[3], v[4], v[5]), up(v[6], v[7], v[8]);
    KgeTVector f = interest - eye;
    f.Normalize();
    KgeTVector r(f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2],
                 f[0] * up[1] - f[1] * up[0]);
    r.Normalize();
    KgeTVector u(r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]);
    KgeMatrix44 m;
    for (int i = 0; i < 3; ++i) {
        m[0][i] = r[i];
        m[1][i] = u[i];
        m[2][i] = -f[i];
        m[3][i] = eye[i];
    }
    return m;
}

}  // namespace

namespace kcollada {

// The index returned is the kind compared with kMatrix through kSkew and used to index kCounts, so
// this name order and the counts must stay in step; any other element gives -1.
int StackKind(const xmlNode* e) {
    static const char* const kNames[] = {"matrix", "translate", "rotate",
                                         "scale",  "lookat",    "skew"};
    for (int i = 0; i < 6; ++i)
        if (Is(e, kNames[i])) return i;
    return -1;
}

int StackValueCount(int kind) {
    // The counts are: matrix 16, translate 3, rotate axis plus angle 4, scale 3, lookat
    // eye/interest/up 9, skew angle plus two axes 7. A kind out of range gives 0.
    static const int kCounts[] = {16, 3, 4, 3, 9, 7};
    return kind >= 0 && kind < 6 ? kCounts[kind] : 0;
}

// Only the node's direct child elements are scanned, in document order, and non-transform elements
// are passed over. Each transform must supply its full count of numbers; extra numbers are ignored
// and too few fail the read.
bool ReadStack(ReadContext& c, const xmlNode* node, KFbxArray<StackItem>& items) {
    for (const xmlNode* e = FirstElement(node); e; e = NextElement(e)) {
        int kind = StackKind(e);
        if (kind < 0) continue;
        StackItem item{e, kind, {}};
        NumberReader numbers(e);
        int n = StackValueCount(kind);
        for (int i = 0; i < n; ++i)
            if (!numbers.Next(item.mV[i]))
                return c.Fail("Node \"%s\": <%s> needs %d numbers",
                              Attr(node, "id") ? Attr(node, "id") : "", Name(e), n);
        // A skew is still parsed, so a short one fails like any other, but it is then dropped with
        // a warning and the remaining items keep their order.
        if (kind == kSkew) {
            c.Warn("Node \"%s\": <skew> is left out", Attr(node, "id") ? Attr(node, "id") : "");
            continue;
        }
        if (items.Add(item) < 0) return c.OutOfMemory("a transform");
    }
    return true;
}

// With no items, the default matrix is returned. For a stack [translate T, rotate R] the loop
// gives m = T, then R*T, so a row vector is rotated first and then translated, as the document's T
// R does for column vectors.
KgeMatrix44 ComposeStack(const StackItem* items, int count) {
    KgeMatrix44 m;
    for (int i = 0; i < count; ++i) {
        const double* v = items[i].mV;
        KgeMatrix44 e;
        switch (items[i].mKind) {
            case kMatrix:
                e = MatrixFromColumnMajor(v);
                break;
            case kTranslate:
                e.SetTranslation(KgeTVector(v[0], v[1], v[2]));
                break;
            case kRotate:
                e = AxisRotation(v[0], v[1], v[2], v[3]);
                break;
            case kScale:
                for (int k = 0; k < 3; ++k) e[k][k] = v[k];
                break;
            case kLookAt:
                e = LookAt(v);
                break;
        }
        // The document's stack multiplies column vectors left to right; in
        // row vectors each element multiplies from the left.
        m = e * m;
    }
    return m;
}

// The matrix is split into translation, rotation and scaling, rebuilt from those, and compared
// entry by entry within 1e-9 times its largest absolute entry (at least 1). For example, entries
// up to 200 allow 2e-7. Shear fails the test, and so does a NaN, because the test is written as
// !(<=). t, r and s are filled even when it fails.
bool SplitTransform(const KgeMatrix44& m, KgeTVector& t, KgeTVector& r, KgeTVector& s) {
    t = m.GetTranslation();
    s = m.GetScaling();
    r = m.GetRotation();
    KgeMatrix44 back(t, r, s);
    double scale = 1.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) scale = std::fmax(scale, std::fabs(m[i][j]));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(back[i][j] - m[i][j]) <= 1e-9 * scale)) return false;
    return true;
}

}  // namespace kcollada

namespace {

// The tolerance is relative to s[0], so (2,2,2) is uniform and (1,1,2) is not. When s[0] is 0,
// only exact equality passes.
bool Uniform(const KgeTVector& s) {
    return std::fabs(s[0] - s[1]) <= 1e-12 * std::fabs(s[0]) &&
           std::fabs(s[0] - s[2]) <= 1e-12 * std::fabs(s[0]);
}

// A node inherits its parent's whole matrix, as the document does, wherever
// that differs from the usual inheritance: under a non-uniform scaling or a
// parent that already inherits that way.
void ChooseInheritance(KFbxNode& node, KFbxNode& parent) {
    // The type is only ever raised to eINHERIT_RSrs, never lowered. Because a parent already set
    // that way passes it on, once a parent inherits the whole matrix every node placed below it
    // does too.
    bool whole = !Uniform(parent.GetDefaultS()) ||
                 parent.GetProperties().InheritType.GetStored() == eINHERIT_RSrs;
    if (whole) node.GetProperties().InheritType.Set(eINHERIT_RSrs);
}

// The eigenvectors (columns of v) and eigenvalues of a symmetric 3x3 matrix,
// by Jacobi rotations.
void SymmetricEigen(double a[3][3], double v[3][3], double values[3]) {
    // v starts as the identity and gathers every rotation, so its columns end as the eigenvectors.
    // Sweeps stop once the off-diagonal sum falls below 1e-30 or after 50. The eigenvalues are not
    // sorted, and a is overwritten.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) v[i][j] = i == j;
    for (int sweep = 0; sweep < 50; ++sweep) {
        double off = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
        if (off < 1e-30) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0.0) continue;
                // t is the smaller root of the rotation equation, so |t| is at most 1 and the turn
                // stays small. For example, [[2,1],[1,2]] gives theta 0, t 1 and c = s =
                // 1/sqrt(2), which diagonalises it to 1 and 3 in one step.
                double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                double t =
                    (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < 3; ++k) {
                    double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq, a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk, a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq, v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    for (int i = 0; i < 3; ++i) values[i] = a[i][i];
}

// The cofactor expansion along the first row; its sign tells a rotation (positive) from a
// reflection (negative).
double Det3(const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The linear part L of a row-vector matrix as U x diag(sigma) x W with U and
// W rotations (a singular value decomposition); false when L is singular.
bool SplitShear(const KgeMatrix44& m, KgeMatrix44& u, double sigma[3], KgeMatrix44& w) {
    // ata is L transposed times L, built from the upper 3x3 of m. Its eigenvalues are the squared
    // singular values and its eigenvectors are the columns of V.
    double ata[3][3], v[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            ata[i][j] = 0.0;
            for (int k = 0; k < 3; ++k) ata[i][j] += m[k][i] * m[k][j];
        }
    double values[3];
    SymmetricEigen(ata, v, values);
    // Negating the third eigenvector keeps V a proper rotation, which W = V transposed needs in
    // order to be a rotation too.
    if (Det3(v) < 0)
        for (int k = 0; k < 3; ++k) v[k][2] = -v[k][2];
    for (int i = 0; i < 3; ++i) {
        // An eigenvalue at or below 1e-24 (sigma at or below 1e-12), or a NaN, counts as singular.
        // This check also keeps the division by sigma below from blowing up.
        if (!(values[i] > 1e-24)) return false;
        sigma[i] = std::sqrt(values[i]);
    }
    // U = L V / sigma (columns), W = V transposed.
    double uu[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) sum += m[i][k] * v[k][j];
            uu[i][j] = sum / sigma[j];
        }
    // When L mirrors, U would come out as a reflection. Negating sigma[0] and U's first column
    // keeps U a rotation and carries the mirror as a negative x scaling instead.
    if (Det3(uu) < 0) {
        sigma[0] = -sigma[0];
        for (int k = 0; k < 3; ++k) uu[k][0] = -uu[k][0];
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) u[i][j] = uu[i][j], w[i][j] = v[j][i];
    return true;
}

// A matrix with shear: the node keeps the rotation U and inherits the whole
// matrix of an extra parent holding the scaling and the rotation W, and the
// translation.
KFbxNode* PlaceShearedNode(ReadContext& c, KFbxNode& parent, KFbxNode& node, const KgeMatrix44& m) {
    KgeMatrix44 u, w;
    double sigma[3];
    // A singular matrix keeps the nearest translation, rotation and scaling from SplitTransform,
    // even though that split did not reproduce it, and stays under the original parent.
    if (!SplitShear(m, u, sigma, w)) {
        KgeTVector t, r, s;
        SplitTransform(m, t, r, s);
        node.SetDefaultT(t), node.SetDefaultR(r), node.SetDefaultS(s);
        c.Warn("Node \"%s\": its matrix is singular; it keeps the nearest transform",
               node.GetNameOnly().Buffer());
        return parent.AddChild(&node) ? &parent : nullptr;
    }
    KString name = node.GetNameOnly();
    name += "_Shear";
    KFbxNode* extra = c.mManager.CreateKFbxNode(name.Buffer());
    // The extra node "<name>_Shear" goes between parent and node. It gets the translation, W and
    // the signed sigma scaling. The node gets only U, and eINHERIT_RSrs makes it take the extra
    // node's whole non-uniform matrix. The node's own translation and scaling are not set here.
    if (!extra || !parent.AddChild(extra) || !extra->AddChild(&node)) return nullptr;
    extra->SetDefaultT(m.GetTranslation());
    extra->SetDefaultR(w.GetRotation());
    extra->SetDefaultS(KgeTVector(sigma[0], sigma[1], sigma[2]));
    ChooseInheritance(*extra, parent);
    node.SetDefaultR(u.GetRotation());
    node.GetProperties().InheritType.Set(eINHERIT_RSrs);
    c.Warn("Node \"%s\": its matrix has shear; an extra parent \"%s\" holds its scaling",
           node.GetNameOnly().Buffer(), name.Buffer());
    return extra;
}

// Gives the node the stack's transform; a matrix with shear puts an extra
// parent under `parent` (see the header). Answers the node's parent.
KFbxNode* PlaceNode(ReadContext& c, KFbxNode& parent, KFbxNode& node, const KgeMatrix44& m) {
    // A null return means creating or attaching a node failed, and ReadNode reports it as out of
    // memory.
    KgeTVector t, r, s;
    if (SplitTransform(m, t, r, s)) {
        node.SetDefaultT(t), node.SetDefaultR(r), node.SetDefaultS(s);
        ChooseInheritance(node, parent);
        return parent.AddChild(&node) ? &parent : nullptr;
    }
    return PlaceShearedNode(c, parent, node, m);
}

// An empty attribute counts as missing. For example, <node id="n1" name=""> is named "n1", and a
// node with neither is named "node".
const char* NodeName(const xmlNode* e) {
    const char* name = Attr(e, "name");
    if (!name || !*name) name = Attr(e, "id");
    return name && *name ? name : "node";
}

// ReadNode and ReadInstances call each other, so one of them must be declared first.
bool ReadNode(ReadContext& c, const xmlNode* e, KFbxNode& parent, int depth);

// The attribute of an instance element; null with the error set on failure,
// or with `skipped` for an instance that gives none.
KFbxNodeAttribute* MakeAttribute(ReadContext& c, const xmlNode* instance, KFbxNode& node,
                                 bool& skipped) {
    skipped = false;
    const char* url = Attr(instance, "url");
    const char* kind = Name(instance) + strlen("instance_");
    const xmlNode* target = c.mIds.Find(url, kind);
    if (!target)
        return c.Fail("<%s> refers to \"%s\", which is no <%s>", Name(instance), url ? url : "",
                      kind),
               nullptr;
    if (Is(target, "geometry") || Is(target, "controller")) {
        KFbxMesh* mesh = c.mManager.CreateKFbxMesh();
        if (!mesh) return c.OutOfMemory("a mesh"), nullptr;
        const xmlNode* geometry = target;
        // A controller resolves to the geometry it deforms, and a null geometry is skipped rather
        // than failed. The skin entry ties the controller to this node and mesh so that BindSkins
        // can find them later.
        if (Is(target, "controller") && !ControllerGeometry(c, target, geometry)) return nullptr;
        if (!geometry) return skipped = true, nullptr;
        if (!BuildMesh(c, geometry, instance, *mesh)) return nullptr;
        if (Is(target, "controller") && c.mSkins.Add({target, instance, &node, mesh}) < 0)
            return c.OutOfMemory("a skin"), nullptr;
        return mesh;
    }
    if (Is(target, "camera")) {
        KFbxCamera* camera = c.mManager.CreateKFbxCamera();
        if (!camera) return c.OutOfMemory("a camera"), nullptr;
        return ReadCamera(c, target, *camera) ? camera : nullptr;
    }
    // ReadInstances only passes the four instance kinds, so whatever is not a geometry, controller
    // or camera here is a light. ReadLight may set skipped, and then no light is returned.
    KFbxLight* light = c.mManager.CreateKFbxLight();
    if (!light) return c.OutOfMemory("a light"), nullptr;
    if (!ReadLight(c, target, *light, skipped)) return nullptr;
    return skipped ? nullptr : light;
}

// The node that takes the next attribute: the node itself first, then a new
// child named after it.
KFbxNode* AttributeHolder(ReadContext& c, KFbxNode& node, int& used) {
    // used counts the attributes already placed. For example, three instances under node "Box" go
    // to Box, Box_1 and Box_2, the last two as new children. snprintf cuts longer names to fit the
    // 300-byte buffer.
    if (used++ == 0) return &node;
    char name[300];
    snprintf(name, sizeof name, "%s_%d", node.GetNameOnly().Buffer(), used - 1);
    KFbxNode* holder = c.mManager.CreateKFbxNode(name);
    if (!holder || !node.AddChild(holder)) return c.OutOfMemory("a node"), nullptr;
    return holder;
}

// Children are handled in document order. Both <node> and <instance_node> recurse at depth + 1,
// and an instanced node is built again under each node that instances it; the depth limit in
// ReadNode stops instance cycles.
bool ReadInstances(ReadContext& c, const xmlNode* e, KFbxNode& node, int depth) {
    int used = 0;
    for (const xmlNode* child = FirstElement(e); child; child = NextElement(child)) {
        if (Is(child, "node")) {
            if (!ReadNode(c, child, node, depth + 1)) return false;
        } else if (Is(child, "instance_node")) {
            const xmlNode* target = c.mIds.Find(Attr(child, "url"), "node");
            if (!target)
                return c.Fail("<instance_node> refers to \"%s\", which is no <node>",
                              Attr(child, "url") ? Attr(child, "url") : "");
            if (!ReadNode(c, target, node, depth + 1)) return false;
        } else if (Is(child, "instance_geometry") || Is(child, "instance_controller") ||
                   Is(child, "instance_camera") || Is(child, "instance_light")) {
            bool skipped = false;
            KFbxNodeAttribute* attribute = MakeAttribute(c, child, node, skipped);
            // A skipped instance attaches nothing and leaves used unchanged, so the next attribute
            // can still go on the node itself.
            if (!attribute && !skipped) return false;
            KFbxNode* holder = attribute ? AttributeHolder(c, node, used) : nullptr;
            if (attribute && !holder) return false;
            if (holder) holder->SetNodeAttribute(attribute);
            // MakeAttribute recorded the skin against &node. When the mesh went to a child holder
            // instead, the entry is moved to that holder. Matching on both node and mesh touches
            // only this instance's entry.
            if (holder && holder != &node) {
                for (int i = 0; i < c.mSkins.GetCount(); ++i)
                    if (c.mSkins[i].mNode == &node && c.mSkins[i].mMesh == attribute)
                        c.mSkins[i].mNode = holder;
            }
        }
    }
    return true;
}

// A joint without an attribute of its own becomes a skeleton node.
bool MarkJoint(ReadContext& c, const xmlNode* e, KFbxNode& node) {
    const char* type = Attr(e, "type");
    // Only type exactly "JOINT" counts. This runs after ReadInstances, so a joint that already got
    // an instance's attribute keeps it.
    if (!type || strcmp(type, "JOINT") != 0 || node.GetNodeAttribute()) return true;
    KFbxSkeleton* bone = c.mManager.CreateKFbxSkeleton();
    if (!bone) return c.OutOfMemory("a skeleton");
    bone->SetSkeletonType(KFbxSkeleton::eLIMB_NODE);
    node.SetNodeAttribute(bone);
    return true;
}

bool RecordNode(ReadContext& c, const xmlNode* e, KFbxNode* node) {
    // mNodes keeps the first node built from an element, because an instanced node can be built
    // more than once. mNodeSources and the sid, id and name entries are recorded for every copy.
    // ReadNode reports a false as out of memory.
    if (!c.mNodes.Find(e) && !c.mNodes.Put(e, node)) return false;
    return c.mNodeSources.Put(node, e) && c.mNodeNames.Add(Attr(e, "sid"), node) &&
           c.mNodeNames.Add(Attr(e, "id"), node) && c.mNodeNames.Add(Attr(e, "name"), node);
}

// A node holding nothing but ambient lights only carries them: the lights set
// the scene's ambient colour and the node is not made.
bool CarriesOnlyAmbient(ReadContext& c, const xmlNode* e) {
    // The answer is true only when every child other than transforms, <extra> and <asset> is an
    // <instance_light> to a light with technique_common/ambient, and at least one exists. For
    // example, a node with a translate and one such light gives true and its transform is dropped.
    // A node with no children gives false and is built.
    bool lights = false;
    for (const xmlNode* child = FirstElement(e); child; child = NextElement(child)) {
        if (StackKind(child) >= 0 || Is(child, "extra") || Is(child, "asset")) continue;
        const xmlNode* light =
            Is(child, "instance_light") ? c.mIds.Find(Attr(child, "url"), "light") : nullptr;
        if (!light || !Path(light, "technique_common/ambient")) return false;
        lights = true;
    }
    // The lights are applied only once the whole node has qualified, so a node that fails the test
    // changes no ambient colour.
    for (const xmlNode* child = Child(e, "instance_light"); lights && child;
         child = NextNamed(child, "instance_light"))
        ApplyAmbient(c, c.mIds.Find(Attr(child, "url"), "light"));
    return lights;
}

bool ReadNode(ReadContext& c, const xmlNode* e, KFbxNode& parent, int depth) {
    // The depth limit is checked first, so <instance_node> cycles end here before any node is
    // made.
    if (depth > kMaxNodeDepth)
        return c.Fail("Nodes are nested deeper than %d levels (or instance each other)",
                      kMaxNodeDepth);
    if (!c.Step("Reading nodes")) return false;
    // The order matters: the node is recorded before its children are read, placed under its
    // parent (possibly through a _Shear node), then gets its instances, and only then may become a
    // joint.
    if (CarriesOnlyAmbient(c, e)) return true;
    KFbxNode* node = c.mManager.CreateKFbxNode(NodeName(e));
    if (!node || !RecordNode(c, e, node)) return c.OutOfMemory("a node");
    KFbxArray<StackItem> stack;
    if (!ReadStack(c, e, stack)) return false;
    if (!PlaceNode(c, parent, *node, ComposeStack(stack.GetArray(), stack.GetCount())))
        return c.OutOfMemory("a node");
    return ReadInstances(c, e, *node, depth) && MarkJoint(c, e, *node);
}

const xmlNode* ChooseVisualScene(ReadContext& c, const xmlNode* root) {
    const xmlNode* instance = Path(root, "scene/instance_visual_scene");
    // An <instance_visual_scene> decides the scene; without one, the visual_scene that Path finds
    // in the library is used.
    if (instance) return c.mIds.Find(Attr(instance, "url"), "visual_scene");
    return Path(root, "library_visual_scenes/visual_scene");
}

// A Z-up or X-up document gets a root that turns it Y-up.
bool ApplyUpAxis(ReadContext& c) {
    if (c.mUpAxis == 1) return true;
    KFbxNode* root = c.mScene.GetRootNode();
    KFbxNode* up = c.mManager.CreateKFbxNode("UpAxis");
    if (!up) return c.OutOfMemory("a node");
    // The loop always takes child 0 and ends only when the root has none left, so each AddChild
    // here must move the child off the root.
    while (root->GetChildCount() > 0)
        if (!up->AddChild(root->GetChild(0))) return c.OutOfMemory("a node");
    if (!root->AddChild(up)) return c.OutOfMemory("a node");
    // A -90 degree turn about X sends +Z to +Y, and +90 about Z sends +X to +Y.
    up->SetDefaultR(c.mUpAxis == 2 ? KgeTVector(-90, 0, 0) : KgeTVector(0, 0, 90));
    c.Warn("The document is %s; its nodes hang under a node \"UpAxis\" that turns them Y-up",
           c.mUpAxis == 2 ? "Z-up" : "X-up");
    return true;
}

}  // namespace

namespace kcollada {

bool ReadVisualScene(ReadContext& c, const xmlNode* root) {
    const xmlNode* scene = ChooseVisualScene(c, root);
    // A document with no visual scene reads as an empty scene. Only an <instance_visual_scene>
    // that points nowhere is an error.
    if (!scene) {
        if (Path(root, "scene/instance_visual_scene"))
            return c.Fail("<instance_visual_scene> refers to no <visual_scene>");
        return true;
    }
    // Only the scene's direct <node> children start at depth 1 under the scene root; deeper nodes
    // are reached through ReadInstances.
    for (const xmlNode* n = Child(scene, "node"); n; n = NextNamed(n, "node"))
        if (!ReadNode(c, n, *c.mScene.GetRootNode(), 1)) return false;
    // The names are sorted once every node is recorded, and the up-axis node is added last so that
    // it wraps all the top-level nodes.
    c.mNodeNames.Sort();
    return ApplyUpAxis(c);
}

}  // namespace kcollada
