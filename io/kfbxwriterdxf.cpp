// The DXF writer: a LAYER table with one layer per mesh node and a 3DFACE per
// polygon (a fan of triangles for larger ones), in world space. See
// io/kfbxdxf.h for the mapping and what is left out.
#include <cstring>

#include "base/kalloc.h"
#include "base/kprogress.h"
#include "io/kfbxdxf.h"
#include "io/kfbxdxfinternal.h"
#include "io/kfbxwriter.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"

namespace {

// A large mesh is long to write: the cancel is looked at within it too.
constexpr int kPolygonsPerCancelCheck = 1 << 16;

// Used in a fixed order: FileCreate opens mOut, WriteScene writes the whole file and sets mWritten
// only on success, and FileClose commits the output when mWritten is set and discards it
// otherwise.
class KFbxWriterDxf final : public KFbxWriter {
  public:
    explicit KFbxWriterDxf(KFbxSdkManager& manager) : KFbxWriter(manager) {}

    bool FileCreate(const char* path) override;
    bool FileClose() override;
    bool IsFileOpen() override { return mOut.IsOpen(); }
    KStreamOptions* GetWriteOptions() override { return KNew<KStreamOptionsFbx>(); }

  protected:
    bool WriteScene(KFbxScene& scene, KStreamOptions* options) override;

  private:
    // Records the code and detail as the writer's last error and returns false, so callers can
    // write "return Fail(...)" or "ok || Fail(...)".
    bool Fail(int code, const char* detail);
    bool NameLayers(const KFbxGeometryScene& content);
    void WriteTables();
    bool WriteMesh(KFbxNode& node, int layer);
    void WriteFace(const KgeTVector* corners, const int* which, int count, int layer, int colour);
    // Each DXF group is two lines, the group code and then its value; the overloads return
    // nothing, so stream failures are looked for once, at the end of WriteScene, through
    // HasFailed.
    void Pair(int code, const char* value) { mOut.Put(code).Put('\n').Put(value).Put('\n'); }
    void Pair(int code, int value) { mOut.Put(code).Put('\n').Put(value).Put('\n'); }
    void Pair(int code, double value) { mOut.Put(code).Put('\n').Put(value).Put('\n'); }
    void ReportLeftOut(const KFbxGeometryScene& content);

    KFbxTextOutput mOut;
    bool mWritten = false;
    bool mMaterials = true;
    // Every layer name is stored back to back without separators; mLayerSpans holds a start and a
    // length per mesh node, so layer i is at spans 2*i and 2*i+1. Two nodes named "Box" give
    // "BoxBox_2" with spans {0, 3, 3, 5}.
    KFbxArray<char> mLayerNames;
    KFbxArray<int> mLayerSpans;  // start, length per mesh node
    KFbxArray<KgeTVector> mWorld;
    int mLayeredOut = 0;  // meshes with UVs, normals or textures
    int mSkippedPolygons = 0;
};

bool KFbxWriterDxf::Fail(int code, const char* detail) {
    GetError().SetLastError(code, "%s", detail);
    return false;
}

// Closing first discards an earlier file whose write did not complete, and clearing the error
// keeps an old failure from affecting the new file.
bool KFbxWriterDxf::FileCreate(const char* path) {
    FileClose();
    GetError().ClearLastError();
    mWritten = false;
    if (!path || !*path) return Fail(eFileNotCreated, "No file name given");
    return mOut.Create(path) || Fail(eFileNotCreated, mOut.GetErrorText());
}

// The file moves into place only after a complete write.
bool KFbxWriterDxf::FileClose() {
    if (!mOut.IsOpen()) return true;
    // Nothing complete was written, so the output is dropped; the close reports failure only if an
    // error is recorded, such as the one a failed WriteScene left.
    if (!mWritten) {
        mOut.Discard();
        return !GetError().HasError();
    }
    mWritten = false;
    return mOut.Commit() || Fail(eOutOfDiskSpace, mOut.GetErrorText());
}

bool KFbxWriterDxf::WriteScene(KFbxScene& scene, KStreamOptions* options) {
    if (!mOut.IsOpen()) return Fail(eFileNotOpened, "The file is not created");
    if (!options || !options->IsA(&KStreamOptionsFbx::ClassInfo))
        return Fail(eStreamOptionsNotSet, "The write options are not DXF write options");
    mMaterials = static_cast<KStreamOptionsFbx*>(options)->GetOption(KStreamOptionsFbx::eMaterials);
    KFbxGeometryScene content;
    // Collection and layer naming run before any output, so a failure here writes nothing and
    // FileClose discards the file.
    if (!content.Collect(scene) || !NameLayers(content))
        return Fail(eUnidentifiedError, "Out of memory");
    mLayeredOut = mSkippedPolygons = 0;
    Pair(999, "DXF file");
    Pair(0, "SECTION");
    Pair(2, "HEADER");
    Pair(9, "$ACADVER");
    Pair(1, "AC1009");
    Pair(0, "ENDSEC");
    WriteTables();
    Pair(0, "SECTION");
    Pair(2, "ENTITIES");
    KProgress& progress = KProgress::Get();
    progress.Begin(content.mMeshNodes.GetCount() + 1, "Writing DXF");
    bool ok = true;
    // The loop stops at the first failure; mesh i goes to layer i because NameLayers named the
    // layers in this same order of mMeshNodes.
    for (int i = 0; ok && i < content.mMeshNodes.GetCount(); ++i) {
        ok = WriteMesh(*content.mMeshNodes[i], i);
        progress.Step();
        if (progress.IsCancelled()) ok = Fail(eUnidentifiedError, "Operation canceled");
    }
    // The closing groups are written even after a failure; the output is then discarded by
    // FileClose because mWritten stays false.
    Pair(0, "ENDSEC");
    Pair(0, "EOF");
    if (ok) ReportLeftOut(content);
    progress.End();
    // Stream failures such as a full disk are found here, once, because the individual writes do
    // not report them.
    if (ok && mOut.HasFailed()) ok = Fail(eOutOfDiskSpace, mOut.GetErrorText());
    mWritten = ok;
    return ok;
}

// Adds one warning per kind of left-out content, each only when its count is above zero; two
// counts come from WriteMesh, the rest from the collected content.
void KFbxWriterDxf::ReportLeftOut(const KFbxGeometryScene& content) {
    auto warn = [&](int count, const char* format) {
        if (count > 0) AddWarning(KString::Format(format, count).Buffer());
    };
    warn(mLayeredOut,
         "DXF has no UVs, normals or textures: those of %d meshes left out, and materials "
         "reduced to the nearest colour index");
    warn(content.mNestedMeshes,
         "DXF has no node hierarchy: %d meshes below other nodes written as layers, in world "
         "space");
    warn(content.mOtherNodes,
         "DXF faces only: %d nodes without a mesh (nulls, skeletons, cameras, lights, NURBS, "
         "patches) left out");
    warn(content.mTakes, "DXF has no animation: %d takes left out");
    warn(content.mSkinnedMeshes,
         "DXF has no deformers: the skins and shapes of %d meshes left out");
    warn(mSkippedPolygons,
         "%d polygons with fewer than three corners or corners outside the control points left "
         "out");
}

// One layer per mesh node, named after it: unique, without the characters
// DXF names refuse.
bool KFbxWriterDxf::NameLayers(const KFbxGeometryScene& content) {
    mLayerNames.SetCount(0);
    mLayerSpans.SetCount(0);
    KFbxNameIndex used;
    for (KFbxNode* node : content.mMeshNodes) {
        KString base = KFbxTextName(node->GetNameOnly(), "0");
        for (int i = 0; i < base.GetLen(); ++i)
            if (strchr("<>/\\\":;?*|=`,", base[i])) base[i] = '_';
        KString name = base;
        // A taken name gets a suffix counting from 2: a third "Box" tries "Box", then "Box_2",
        // then takes "Box_3".
        for (int n = 2; used.Find(KFbxTextSpan{name.Buffer(), name.GetLen()}) >= 0; ++n)
            name = base + "_" + KString(n);
        // Any failed allocation returns false, which WriteScene reports as out of memory; MakeRoom
        // reserves the whole name first, so the Adds below need no check.
        if (!used.Add(KFbxTextSpan{name.Buffer(), name.GetLen()}, 0) ||
            mLayerSpans.Add(mLayerNames.GetCount()) < 0 || mLayerSpans.Add(name.GetLen()) < 0 ||
            !mLayerNames.MakeRoom(name.GetLen()))
            return false;
        for (int i = 0; i < name.GetLen(); ++i) mLayerNames.Add(name[i]);
    }
    return true;
}

void KFbxWriterDxf::WriteTables() {
    Pair(0, "SECTION");
    Pair(2, "TABLES");
    Pair(0, "TABLE");
    Pair(2, "LAYER");
    Pair(70, mLayerSpans.GetCount() / 2);
    for (int i = 0; i < mLayerSpans.GetCount(); i += 2) {
        Pair(0, "LAYER");
        mOut.Put("2\n").Put(mLayerNames.GetArray() + mLayerSpans[i], size_t(mLayerSpans[i + 1]));
        mOut.Put('\n');
        Pair(70, 0);
        Pair(62, int(kKFbxDxfWhite));
        Pair(6, "CONTINUOUS");
    }
    Pair(0, "ENDTAB");
    Pair(0, "ENDSEC");
}

bool KFbxWriterDxf::WriteMesh(KFbxNode& node, int layer) {
    KFbxMesh& mesh = *node.GetMesh();
    const KFbxLayer* layer0 = mesh.GetLayer(0);
    // A mesh counts once toward the warning however many of these it has; only layer 0 is
    // inspected.
    if (layer0 && (layer0->GetUVs() || layer0->GetNormals() || layer0->GetTextures() ||
                   layer0->GetVertexColors() || mesh.GetTextureCount() > 0))
        ++mLayeredOut;
    const KgeMatrix44& global = node.GetGlobalTransform();
    const int points = mesh.GetControlPointsCount();
    if (!mWorld.SetCount(points)) return Fail(eUnidentifiedError, "Out of memory");
    for (int i = 0; i < points; ++i) {
        const KgeTVector& p = mesh.GetControlPoints()[i];
        // Baking the node's global transform into each point puts every mesh in world space, as
        // the file keeps no hierarchy.
        mWorld[i] = global.TransformPoint(KgeTVector(p[0], p[1], p[2]));
    }
    const KFbxLayerElementMaterial* materials =
        layer0 && mMaterials ? layer0->GetMaterials() : nullptr;
    const int* vertices = mesh.GetPolygonVertices();
    const KFbxMesh::Polygon* polygons = mesh.GetPolygons();
    // lastMaterial and lastColour cache the colour, so the nearest colour index is computed only
    // when a polygon's material differs from the previous polygon's.
    int lastColour = kKFbxDxfWhite;
    KFbxMaterial* lastMaterial = nullptr;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        // The cancel is checked at polygons 0, 65536, 131072 and so on.
        if (p % kPolygonsPerCancelCheck == 0 && KProgress::Get().IsCancelled())
            return Fail(eUnidentifiedError, "Operation canceled");
        const KFbxMesh::Polygon& polygon = polygons[p];
        // Testing mStart <= count - mSize keeps the span inside the vertex array without computing
        // mStart + mSize, which could overflow; with 10 polygon vertices a 4-corner polygon may
        // start at 0 to 6.
        bool valid = polygon.mSize >= 3 && polygon.mStart >= 0 &&
                     polygon.mStart <= mesh.GetPolygonVertexCount() - polygon.mSize;
        for (int k = 0; valid && k < polygon.mSize; ++k)
            valid = vertices[polygon.mStart + k] >= 0 && vertices[polygon.mStart + k] < points;
        if (!valid) {
            ++mSkippedPolygons;
            continue;
        }
        KFbxMaterial* material = KFbxPolygonMaterial(mesh, materials, p, mMaterials);
        if (material != lastMaterial) {
            lastMaterial = material;
            lastColour = material ? KFbxDxfNearestColour(material->GetDiffuse()) : kKFbxDxfWhite;
        }
        const int* corners = vertices + polygon.mStart;
        if (polygon.mSize <= 4) {
            WriteFace(mWorld.GetArray(), corners, polygon.mSize, layer, lastColour);
            continue;
        }
        // Larger polygons become a fan from corner 0: a pentagon a,b,c,d,e gives faces abc, acd
        // and ade, so the face count is the corner count minus two.
        for (int k = 1; k + 1 < polygon.mSize; ++k) {
            const int fan[3] = {corners[0], corners[k], corners[k + 1]};
            WriteFace(mWorld.GetArray(), fan, 3, layer, lastColour);
        }
    }
    return true;
}

// A 3DFACE; a triangle repeats its third corner as the fourth.
void KFbxWriterDxf::WriteFace(const KgeTVector* points, const int* which, int count, int layer,
                              int colour) {
    Pair(0, "3DFACE");
    // Group 8 places the face on its layer, using the same name spans as the LAYER table.
    mOut.Put("8\n").Put(mLayerNames.GetArray() + mLayerSpans[2 * layer],
                        size_t(mLayerSpans[2 * layer + 1]));
    mOut.Put('\n');
    Pair(62, colour);
    for (int c = 0; c < 4; ++c) {
        // Corners past count repeat the last one: for a triangle, c = 3 reads which[2].
        const KgeTVector& p = points[which[c < count ? c : count - 1]];
        Pair(10 + c, p[0]);
        Pair(20 + c, p[1]);
        Pair(30 + c, p[2]);
    }
}

}  // namespace

KFbxWriter* KFbxCreateWriterDxf(KFbxSdkManager& manager) {
    return KNew<KFbxWriterDxf>(manager);
}
