// The OBJ writer: every mesh node becomes an object in world space, its
// materials and texture maps one MTL material per combination met. See
// io/kfbxobj.h for the mapping and what is left out.
#include <cstring>

#include "base/kalloc.h"
#include "base/kprogress.h"
#include "io/kfbxobj.h"
#include "io/kfbxobjinternal.h"
#include "io/kfbxwriter.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxlayerelementresolve.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxtexture.h"

namespace {

// A large mesh is long to write: the cancel is looked at within it too.
constexpr int kPolygonsPerCancelCheck = 1 << 16;

// Compares the three channels exactly, with no tolerance.
bool SameColour(const KgeRGBVector& a, const KgeRGBVector& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Materials of one name and the same values are one MTL material (scenes
// often hold a copy per mesh).
bool SameMaterial(KFbxMaterial* a, KFbxMaterial* b) {
    // Identical pointers match, which includes two nulls. Otherwise both must be present, share a
    // name and have equal colours, opacity, shininess and shading model.
    if (a == b) return true;
    if (!a || !b || strcmp(a->GetName(), b->GetName()) != 0) return false;
    return SameColour(a->GetAmbient(), b->GetAmbient()) &&
           SameColour(a->GetDiffuse(), b->GetDiffuse()) &&
           SameColour(a->GetSpecular(), b->GetSpecular()) &&
           SameColour(a->GetEmissive(), b->GetEmissive()) && a->GetOpacity() == b->GetOpacity() &&
           a->GetShininess() == b->GetShininess() &&
           strcmp(a->GetShadingModel(), b->GetShadingModel()) == 0;
}

// Textures of one file and use are one map.
bool SameTexture(KFbxTexture* a, KFbxTexture* b) {
    // Two nulls match. Two textures match only when their file name, relative file name and
    // texture use are all equal.
    if (a == b) return true;
    return a && b && strcmp(a->GetFileName(), b->GetFileName()) == 0 &&
           strcmp(a->GetRelativeFileName(), b->GetRelativeFileName()) == 0 &&
           a->GetTextureTypeUse() == b->GetTextureTypeUse();
}

// A material with its texture maps: one MTL material.
struct Look {
    KFbxMaterial* mMaterial;
    // One texture per map slot, null when empty. WriteLook writes the slots as map_Kd, map_Ks and
    // bump.
    KFbxTexture* mMaps[eKFbxObjMapCount];
    // The position and length of this look's name inside mLookNames. Only LookOf sets them, and
    // Same ignores them, so a freshly built look can match a stored one.
    int mNameStart, mNameLength;

    bool Same(const Look& o) const {
        return SameMaterial(mMaterial, o.mMaterial) && SameTexture(mMaps[0], o.mMaps[0]) &&
               SameTexture(mMaps[1], o.mMaps[1]) && SameTexture(mMaps[2], o.mMaps[2]);
    }
};

// What a mesh's polygons use, element by element (each may be missing).
struct MeshElements {
    // Each pointer is null when the layer lacks the element or when the write options turned
    // materials or textures off.
    const KFbxLayerElementMaterial* mMaterials = nullptr;
    const KFbxLayerElementTexture* mTextures[eKFbxObjMapCount] = {};
    const KFbxLayerElementPolygonGroup* mGroups = nullptr;
};

// FileCreate opens the OBJ output and its MTL output, WriteScene fills them and records success in
// mWritten, and FileClose commits both or discards both. OBJ indices are 1-based and count across
// the whole file, so the bases grow from mesh to mesh.
class KFbxWriterObj final : public KFbxWriter {
  public:
    explicit KFbxWriterObj(KFbxSdkManager& manager) : KFbxWriter(manager) {}

    bool FileCreate(const char* path) override;
    bool FileClose() override;
    bool IsFileOpen() override { return mObj.IsOpen(); }
    KStreamOptions* GetWriteOptions() override { return KNew<KStreamOptionsFbx>(); }

  protected:
    bool WriteScene(KFbxScene& scene, KStreamOptions* options) override;

  private:
    // Records the error and returns false, so "return Fail(...)" both reports a failure and ends
    // the method.
    bool Fail(int code, const char* detail);
    bool WriteMesh(KFbxNode& node);
    void WritePoints(const KFbxMesh& mesh, const KgeMatrix44& global);
    bool WriteUVs(const KFbxMesh& mesh, KFbxArray<int>& corners);
    bool WriteNormals(const KFbxMesh& mesh, const KgeMatrix44& global, KFbxArray<int>& corners);
    bool WritePolygons(KFbxMesh& mesh, const KFbxArray<int>& uvs, const KFbxArray<int>& normals);
    bool UsePolygonLook(KFbxMesh& mesh, const MeshElements& elements, int polygon);
    void UseSmoothing(const MeshElements& elements, int polygon);
    int LookOf(const Look& look);
    void WriteLook(const Look& look, KFbxTextSpan name);
    void ReportLeftOut(const KFbxGeometryScene& content);

    KFbxTextOutput mObj;
    KFbxTextOutput mMtl;
    // The MTL file's base name, which the mtllib line names.
    KString mMtlName;
    bool mWritten = false;
    bool mMaterials = true;
    // WriteScene sets this only when materials are also on.
    bool mTextures = true;
    // Each distinct look is stored once. Its name is packed into mLookNames, and mLookNameIndex
    // maps the name to its position in mLooks.
    KFbxArray<Look> mLooks;
    KFbxArray<char> mLookNames;
    KFbxNameIndex mLookNameIndex;
    KFbxNameIndex mObjectNames;  // OBJ merges objects of one name: each is made unique
    int mCurrentLook = -1;       // -1: none chosen yet in the file
    // Zero stands for "s off". Because the state starts at 0, nothing is written until a polygon
    // falls in a group.
    int mCurrentSmoothing = 0;
    // The 1-based index that this mesh's first vertex, UV and normal will have in the file.
    int mVertexBase = 1, mUVBase = 1, mNormalBase = 1;
    // The next two counters feed the warnings written by ReportLeftOut.
    int mSkippedPolygons = 0;
    int mMeshesWithExtras = 0;
};

bool KFbxWriterObj::Fail(int code, const char* detail) {
    GetError().SetLastError(code, "%s", detail);
    return false;
}

bool KFbxWriterObj::FileCreate(const char* path) {
    FileClose();
    GetError().ClearLastError();
    mWritten = false;
    if (!path || !*path) return Fail(eFileNotCreated, "No file name given");
    KString mtl(path);
    int dot = mtl.ReverseFind('.'), slash = mtl.ReverseFind('/');
    // The extension is replaced only when the last dot comes after the last slash with at least
    // one character between them. "out/scene.obj" gives "out/scene.mtl", while "out/.obj" gives
    // "out/.obj.mtl".
    if (dot > slash + 1) mtl = mtl.Left(dot);
    mtl += ".mtl";
    mMtlName = KFbxObjBaseName(mtl.Buffer(), true);
    if (!mObj.Create(path)) return Fail(eFileNotCreated, mObj.GetErrorText());
    // If the MTL output can't be created, the OBJ output is discarded too, so no lone OBJ file is
    // left behind.
    if (!mMtl.Create(mtl.Buffer())) {
        mObj.Discard();
        return Fail(eFileNotCreated, mMtl.GetErrorText());
    }
    return true;
}

// The files move into place only after a complete write; otherwise both go.
bool KFbxWriterObj::FileClose() {
    // Closing with nothing open succeeds. After an unfinished write, both files are discarded, and
    // the result is false only when an error has been recorded.
    if (!mObj.IsOpen()) return true;
    if (!mWritten) {
        mObj.Discard();
        mMtl.Discard();
        return !GetError().HasError();
    }
    mWritten = false;
    // The MTL file is committed first. If that fails, the OBJ file is dropped, so no OBJ file is
    // left whose mtllib points to a file that wasn't written.
    if (!mMtl.Commit()) {
        mObj.Discard();
        return Fail(eOutOfDiskSpace, mMtl.GetErrorText());
    }
    return mObj.Commit() || Fail(eOutOfDiskSpace, mObj.GetErrorText());
}

bool KFbxWriterObj::WriteScene(KFbxScene& scene, KStreamOptions* options) {
    if (!mObj.IsOpen()) return Fail(eFileNotOpened, "The file is not created");
    // Only KStreamOptionsFbx or a class derived from it is accepted; the check walks the class
    // registry's parent chain.
    if (!options || !options->IsA(&KStreamOptionsFbx::ClassInfo))
        return Fail(eStreamOptionsNotSet, "The write options are not OBJ write options");
    auto* fbxOptions = static_cast<KStreamOptionsFbx*>(options);
    mMaterials = fbxOptions->GetOption(KStreamOptionsFbx::eMaterials);
    mTextures = mMaterials && fbxOptions->GetOption(KStreamOptionsFbx::eTextures);
    KFbxGeometryScene content;
    if (!content.Collect(scene)) return Fail(eUnidentifiedError, "Out of memory");
    // All per-file state is reset here, so a writer used for several files starts its indices,
    // names and current look afresh each time.
    mLooks.SetCount(0);
    mLookNames.SetCount(0);
    mLookNameIndex.Clear();
    mObjectNames.Clear();
    mCurrentLook = -1;
    mCurrentSmoothing = 0;
    mVertexBase = mUVBase = mNormalBase = 1;
    mSkippedPolygons = mMeshesWithExtras = 0;
    mObj.Put("# OBJ file\nmtllib ").Put(mMtlName.Buffer()).Put('\n');
    mMtl.Put("# MTL file\n");
    KProgress& progress = KProgress::Get();
    progress.Begin(content.mMeshNodes.GetCount() + 1, "Writing OBJ");
    bool ok = true;
    for (int i = 0; ok && i < content.mMeshNodes.GetCount(); ++i) {
        ok = WriteMesh(*content.mMeshNodes[i]);
        progress.Step();
        // Cancel is checked after each mesh and also inside WritePolygons for long meshes. A
        // cancel counts as a failure, so FileClose discards the files.
        if (progress.IsCancelled()) ok = Fail(eUnidentifiedError, "Operation canceled");
    }
    if (ok) ReportLeftOut(content);
    progress.End();
    // Write errors such as a full disk are collected by the outputs and checked once, after
    // everything has been written.
    if (ok && (mObj.HasFailed() || mMtl.HasFailed()))
        ok = Fail(eOutOfDiskSpace, mObj.HasFailed() ? mObj.GetErrorText() : mMtl.GetErrorText());
    // FileClose commits the files only when this is true.
    mWritten = ok;
    return ok;
}

void KFbxWriterObj::ReportLeftOut(const KFbxGeometryScene& content) {
    // A warning is added only for a positive count, which fills the %d of its text.
    auto warn = [&](int count, const char* format) {
        if (count > 0) AddWarning(KString::Format(format, count).Buffer());
    };
    warn(content.mNestedMeshes,
         "OBJ has no node hierarchy: %d meshes below other nodes written at the top level, in "
         "world space");
    warn(content.mOtherNodes,
         "OBJ holds meshes only: %d nodes without a mesh (nulls, skeletons, cameras, lights, "
         "NURBS, patches) left out");
    warn(content.mTakes, "OBJ has no animation: %d takes left out");
    warn(content.mSkinnedMeshes,
         "OBJ has no deformers: the skins and shapes of %d meshes left out");
    warn(mMeshesWithExtras,
         "OBJ has one UV and one normal set: vertex colours and further layers of %d meshes left "
         "out");
    warn(mSkippedPolygons,
         "%d polygons with fewer than three corners or corners outside the control points left "
         "out");
}

// Mesh -----------------------------------------------------------------------------

bool KFbxWriterObj::WriteMesh(KFbxNode& node) {
    KFbxMesh& mesh = *node.GetMesh();
    const KgeMatrix44& global = node.GetGlobalTransform();
    KString base = KFbxTextName(node.GetNameOnly(), "unnamed");
    KString name = base;
    // A repeated node name gets a number: "Cube", then "Cube_2", then "Cube_3".
    for (int n = 2; mObjectNames.Find(KFbxTextSpan{name.Buffer(), name.GetLen()}) >= 0; ++n)
        name = base + "_" + KString(n);
    if (!mObjectNames.Add(KFbxTextSpan{name.Buffer(), name.GetLen()}, 0))
        return Fail(eUnidentifiedError, "Out of memory");
    mObj.Put("o ").Put(name.Buffer()).Put('\n');
    // This only feeds a warning. Whatever the mesh holds, only layer 0's UVs and normals are
    // written.
    bool extras = mesh.GetLayerCount(KFbxLayerElement::eVERTEX_COLOR) > 0 ||
                  mesh.GetLayerCount(KFbxLayerElement::eUV) > 1 ||
                  mesh.GetLayerCount(KFbxLayerElement::eNORMAL) > 1;
    if (extras) ++mMeshesWithExtras;
    WritePoints(mesh, global);
    KFbxArray<int> uvs, normals;
    // WriteUVs and WriteNormals fill the per-corner arrays that WritePolygons reads, so the order
    // matters. The && stops at the first failure.
    return WriteUVs(mesh, uvs) && WriteNormals(mesh, global, normals) &&
           WritePolygons(mesh, uvs, normals);
}

void KFbxWriterObj::WritePoints(const KFbxMesh& mesh, const KgeMatrix44& global) {
    const KgeTVector* points = mesh.GetControlPoints();
    for (int i = 0; i < mesh.GetControlPointsCount(); ++i) {
        // Control points are written in world space through the node's global transform, since OBJ
        // has no hierarchy.
        KgeTVector p = global.TransformPoint(KgeTVector(points[i][0], points[i][1], points[i][2]));
        mObj.Put("v ").Put(p[0]).Put(' ').Put(p[1]).Put(' ').Put(p[2]).Put('\n');
    }
}

// Layer 0's UVs: every value of the element once, and per corner its number
// (-1 for none).
bool KFbxWriterObj::WriteUVs(const KFbxMesh& mesh, KFbxArray<int>& corners) {
    const KFbxLayer* layer = mesh.GetLayer(0);
    const KFbxLayerElementUV* element = layer ? layer->GetUVs() : nullptr;
    // Without UVs, corners stays empty, and WritePolygons then writes no vt index for any corner.
    if (!element || element->GetDirectArray().IsEmpty()) return true;
    // For each polygon corner, KFbxResolveCorners gives an index into the direct array. Only its
    // out-of-memory bit counts as a failure.
    if (KFbxResolveCorners(mesh, *element, corners) & eRESOLVE_OUT_OF_MEMORY)
        return Fail(eUnidentifiedError, "Out of memory");
    // Every value is written, used or not, so direct-array index i is vt number mUVBase + i with
    // no remapping.
    for (const KFbxVector2& uv : element->GetDirectArray())
        mObj.Put("vt ").Put(uv[0]).Put(' ').Put(uv[1]).Put('\n');
    return true;
}

bool KFbxWriterObj::WriteNormals(const KFbxMesh& mesh, const KgeMatrix44& global,
                                 KFbxArray<int>& corners) {
    const KFbxLayer* layer = mesh.GetLayer(0);
    const KFbxLayerElementNormal* element = layer ? layer->GetNormals() : nullptr;
    if (!element || element->GetDirectArray().IsEmpty()) return true;
    if (KFbxResolveCorners(mesh, *element, corners) & eRESOLVE_OUT_OF_MEMORY)
        return Fail(eUnidentifiedError, "Out of memory");
    // Normals follow the inverse transpose of the node's transform.
    KgeMatrix44 inverse = global.Inverse(), normalMatrix;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) normalMatrix[r][c] = inverse[c][r];
    for (const KgeTVector& n : element->GetDirectArray()) {
        // The fourth component 0 marks the normal as a direction.
        KgeTVector d = normalMatrix.TransformDirection(KgeTVector(n[0], n[1], n[2], 0.0));
        double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        // A zero-length result is written as 0 0 0 rather than being divided by zero.
        double scale = length > 0 ? 1.0 / __builtin_sqrt(length) : 0.0;
        mObj.Put("vn ").Put(d[0] * scale).Put(' ').Put(d[1] * scale).Put(' ').Put(d[2] * scale);
        mObj.Put('\n');
    }
    return true;
}

bool KFbxWriterObj::WritePolygons(KFbxMesh& mesh, const KFbxArray<int>& uvs,
                                  const KFbxArray<int>& normals) {
    MeshElements elements;
    // Materials and smoothing groups come only from layer 0, while map slot k takes its texture
    // element from layer k.
    for (int map = 0; map < eKFbxObjMapCount; ++map) {
        const KFbxLayer* layer = mesh.GetLayer(map);
        if (!layer) continue;
        if (map == 0) elements.mMaterials = mMaterials ? layer->GetMaterials() : nullptr;
        if (map == 0) elements.mGroups = layer->GetPolygonGroups();
        elements.mTextures[map] = mTextures ? layer->GetTextures() : nullptr;
    }
    const int points = mesh.GetControlPointsCount();
    const int* vertices = mesh.GetPolygonVertices();
    const KFbxMesh::Polygon* polygons = mesh.GetPolygons();
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        // Cancel is checked at polygons 0, 65536, 131072 and so on.
        if (p % kPolygonsPerCancelCheck == 0 && KProgress::Get().IsCancelled())
            return Fail(eUnidentifiedError, "Operation canceled");
        const KFbxMesh::Polygon& polygon = polygons[p];
        // The range test uses start <= count - size instead of start + size <= count, so the sum
        // can't overflow. Every corner must also name a control point in [0, points).
        bool valid = polygon.mSize >= 3 && polygon.mStart >= 0 &&
                     polygon.mStart <= mesh.GetPolygonVertexCount() - polygon.mSize;
        for (int k = 0; valid && k < polygon.mSize; ++k)
            valid = vertices[polygon.mStart + k] >= 0 && vertices[polygon.mStart + k] < points;
        // A skipped polygon writes no face, but its UVs and normals were already written, so the
        // index bases stay correct.
        if (!valid) {
            ++mSkippedPolygons;
            continue;
        }
        // Any usemtl and s lines come before the face they apply to.
        if (!UsePolygonLook(mesh, elements, p)) return false;
        UseSmoothing(elements, p);
        mObj.Put('f');
        for (int k = polygon.mStart; k < polygon.mStart + polygon.mSize; ++k) {
            // k is the polygon-vertex index, the same index the per-corner arrays use. A corner
            // past their end has no UV or normal.
            int uv = k < uvs.GetCount() ? uvs[k] : -1;
            int normal = k < normals.GetCount() ? normals[k] : -1;
            // Corners are written as "v", "v/vt", "v/vt/vn" or "v//vn". With vertex 0, no UV,
            // normal 4, mVertexBase 1 and mNormalBase 10, the corner is written as " 1//14".
            mObj.Put(' ').Put(mVertexBase + vertices[k]);
            if (uv >= 0 || normal >= 0) mObj.Put('/');
            if (uv >= 0) mObj.Put(mUVBase + uv);
            if (normal >= 0) mObj.Put('/').Put(mNormalBase + normal);
        }
        mObj.Put('\n');
    }
    // Each base moves on by the number of lines this mesh wrote. After a first mesh of 8 points,
    // the next mesh's vertex 0 is written as 9.
    mVertexBase += points;
    const KFbxLayer* layer = mesh.GetLayer(0);
    // The UV and normal bases move only when the corner arrays were filled, which is when WriteUVs
    // or WriteNormals wrote values.
    if (layer && layer->GetUVs() && !uvs.IsEmpty())
        mUVBase += layer->GetUVs()->GetDirectArray().GetCount();
    if (layer && layer->GetNormals() && !normals.IsEmpty())
        mNormalBase += layer->GetNormals()->GetDirectArray().GetCount();
    return true;
}

void KFbxWriterObj::UseSmoothing(const MeshElements& elements, int polygon) {
    const KFbxLayerElementPolygonGroup* groups = elements.mGroups;
    // Only by-polygon groups are used. Any other mapping leaves the current smoothing state as it
    // is.
    if (!groups || groups->GetMappingMode() != KFbxLayerElement::eBY_POLYGON) return;
    const KFbxArray<int>& values = groups->GetIndexArray();
    // A group that is missing, zero or negative counts as 0, meaning off. Because
    // mCurrentSmoothing carries over between polygons and meshes, a repeated group writes nothing.
    int group = polygon < values.GetCount() && values[polygon] > 0 ? values[polygon] : 0;
    if (group == mCurrentSmoothing) return;
    mCurrentSmoothing = group;
    if (group == 0)
        mObj.Put("s off\n");
    else
        mObj.Put("s ").Put(group).Put('\n');
}

// Materials ----------------------------------------------------------------------------

bool KFbxWriterObj::UsePolygonLook(KFbxMesh& mesh, const MeshElements& elements, int polygon) {
    Look look{KFbxPolygonMaterial(mesh, elements.mMaterials, polygon, mMaterials), {}, 0, 0};
    for (int map = 0; map < eKFbxObjMapCount; ++map) {
        KFbxTexture* texture =
            KFbxPolygonTexture(mesh, elements.mTextures[map], polygon, map == 0 && mTextures);
        if (!texture) continue;
        // Bump or normal-map textures go to the bump slot whatever layer they come from, and the
        // first one wins. A non-bump texture found on the bump layer is dropped.
        bool bump = texture->GetTextureTypeUse() == KFbxTexture::eUSE6_BUMP_NORMAL_MAP;
        if (bump && !look.mMaps[eKFbxObjBumpMap])
            look.mMaps[eKFbxObjBumpMap] = texture;
        else if (!bump && map != eKFbxObjBumpMap)
            look.mMaps[map] = texture;
    }
    bool none = !look.mMaterial && !look.mMaps[0] && !look.mMaps[1] && !look.mMaps[2];
    // Until the file has chosen a look, polygons with no material and no maps write no usemtl
    // line.
    if (none && mCurrentLook < 0) return true;  // nothing chosen, nothing to say
    // A polygon whose look equals the current one writes nothing. Once a look has been chosen, a
    // polygon with nothing at all switches to an empty look named from "default".
    if (mCurrentLook >= 0 && mLooks[mCurrentLook].Same(look)) return true;
    int index = LookOf(look);
    if (index < 0) return Fail(eUnidentifiedError, "Out of memory");
    mCurrentLook = index;
    const Look& chosen = mLooks[index];
    mObj.Put("usemtl ").Put(mLookNames.GetArray() + chosen.mNameStart, size_t(chosen.mNameLength));
    mObj.Put('\n');
    return true;
}

// The look's entry, made (and written to the MTL file) when new. Its name is
// the material's, made unique with a number when another look has it.
int KFbxWriterObj::LookOf(const Look& look) {
    // Looks are searched linearly with Same, so an equal material and maps reuse the existing
    // entry and its name.
    for (int i = 0; i < mLooks.GetCount(); ++i)
        if (mLooks[i].Same(look)) return i;
    KString base = KFbxTextName(look.mMaterial ? look.mMaterial->GetNameOnly() : KString("default"),
                                "material");
    KString name = base;
    // Looks that share a material name but differ in values or maps get numbered names: "Skin",
    // then "Skin_2".
    for (int n = 2; mLookNameIndex.Find(KFbxTextSpan{name.Buffer(), name.GetLen()}) >= 0; ++n)
        name = base + "_" + KString(n);
    KFbxTextSpan span{name.Buffer(), name.GetLen()};
    Look entry = look;
    entry.mNameStart = mLookNames.GetCount();
    entry.mNameLength = name.GetLen();
    // The index entry records the new look's future position, which is mLooks' count before the
    // Add.
    if (!mLookNames.MakeRoom(name.GetLen()) || !mLookNameIndex.Add(span, mLooks.GetCount()))
        return -1;
    for (int c = 0; c < name.GetLen(); ++c) mLookNames.Add(name[c]);
    if (mLooks.Add(entry) < 0) return -1;
    // The MTL entry is written only once, when the look is first made, so every usemtl names an
    // entry that already exists.
    WriteLook(entry, span);
    return mLooks.GetCount() - 1;
}

void KFbxWriterObj::WriteLook(const Look& look, KFbxTextSpan name) {
    mMtl.Put("\nnewmtl ").Put(name.mData, size_t(name.mLength)).Put('\n');
    if (KFbxMaterial* m = look.mMaterial) {
        auto colour = [&](const char* key, const KgeRGBVector& c) {
            mMtl.Put(key).Put(' ').Put(c[0]).Put(' ').Put(c[1]).Put(' ').Put(c[2]).Put('\n');
        };
        colour("Ka", m->GetAmbient());
        colour("Kd", m->GetDiffuse());
        colour("Ks", m->GetSpecular());
        colour("Ke", m->GetEmissive());
        // Shininess is written multiplied by KFbxMaterial::kShininessScale.
        mMtl.Put("Ns ").Put(m->GetShininess() * KFbxMaterial::kShininessScale).Put('\n');
        mMtl.Put("d ").Put(m->GetOpacity()).Put('\n');
        KString model = KString(m->GetShadingModel()).Lower();
        // The shading model is compared in lower case: "lambert" gives illum 1, and any other
        // model gives 2.
        mMtl.Put("illum ").Put(model == "lambert" ? 1 : 2).Put('\n');
    }
    static const char* const kKeys[eKFbxObjMapCount] = {"map_Kd", "map_Ks", "bump"};
    for (int map = 0; map < eKFbxObjMapCount; ++map) {
        const KFbxTexture* texture = look.mMaps[map];
        if (!texture) continue;
        // The relative file name is preferred. When both names are empty, "unnamed" is written
        // instead.
        const char* file = *texture->GetRelativeFileName() ? texture->GetRelativeFileName()
                                                           : texture->GetFileName();
        mMtl.Put(kKeys[map]).Put(' ').Put(*file ? file : "unnamed").Put('\n');
    }
}

}  // namespace

KFbxWriter* KFbxCreateWriterObj(KFbxSdkManager& manager) {
    return KNew<KFbxWriterObj>(manager);
}
