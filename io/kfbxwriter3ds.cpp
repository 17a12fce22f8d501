// The 3DS writer: the file, the walk over the scene's nodes and their names,
// materials, cameras and lights, and the report of what was left out (see
// the top of io/kfbxwriter3ds.h).
#include "io/kfbxwriter3ds.h"

#include <cmath>
#include <cstring>

#include "base/kalloc.h"
#include "base/kprogress.h"
#include "io/kfbxwriter3dsinternal.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxtexture.h"

namespace k3ds {

// Only the first problem is kept, so the reported text names the first failure. Always false, so
// callers can return its result directly.
bool SceneWriter::Fail(const char* text) {
    if (mProblem.IsEmpty()) mProblem = text;
    return false;
}

// Builds the whole 3DS file into `out`: the main chunk holds a version and the editor chunk. The
// editor chunk holds the mesh version, master scale, materials, then one object per entry. The
// keyframer follows inside the main chunk. Every Begin is paired with an End in this order.
bool SceneWriter::Write(Output& out) {
    mOut = &out;
    if (!Collect()) return false;
    ChooseTake();
    KProgress& progress = KProgress::Get();
    // The step count leaves room for steps beyond the one per entry.
    progress.Begin(mEntries.GetCount() + 2, "Writing 3DS materials");
    out.Begin(eMain);
    out.Begin(eVersion);
    out.U32(3);
    out.End();
    out.Begin(eEditor);
    out.Begin(eMeshVersion);
    out.U32(3);
    out.End();
    out.Begin(eMasterScale);
    out.F32(1.0);
    out.End();
    // Materials must run before the entries, since it sets each mesh entry's mFirstCombo and fills
    // mPolygonCombos.
    if (!Materials()) return false;
    for (Entry& entry : mEntries) {
        // Cancellation is checked once per entry and is reported like any other failure.
        if (progress.IsCancelled()) return Fail("Operation canceled");
        progress.Step(entry.mName.mText);
        if (entry.mKind == eEntryMesh && !WriteMesh(entry)) return false;
        if (entry.mKind == eEntryCamera) WriteCamera(entry);
        if (entry.mKind == eEntryLight) WriteLight(entry);
    }
    // Closes the editor chunk; the keyframer belongs to the main chunk, closed below.
    out.End();
    progress.Step("Writing the 3DS keyframer");
    if (!WriteKeyframer()) return false;
    out.End();
    progress.End();
    WarnLeftOut();
    // IsOk being false turns the result into a failure with this text.
    return out.IsOk() || Fail("Out of memory writing the 3DS file (or a chunk above 4 GB)");
}

// Nodes and names --------------------------------------------------------------------------------

int SceneWriter::KindOf(KFbxNode& node, int& skipped) {
    // A mesh without polygons is written as a dummy, and nothing is added to the skipped count.
    if (KFbxMesh* mesh = node.GetMesh())
        return mesh->GetPolygonCount() > 0 ? eEntryMesh : eEntryDummy;
    if (node.GetCamera()) return eEntryCamera;
    if (KFbxLight* light = node.GetLight()) {
        // Directional lights are counted here for the report; they are still written as lights.
        if (light->GetLightType() == KFbxLight::eDIRECTIONAL) ++mDirectional;
        return eEntryLight;
    }
    // Only nodes with an attribute other than a null are counted as skipped; plain nodes become
    // dummies silently.
    if (node.GetNodeAttribute() && !node.GetNull()) ++skipped;
    return eEntryDummy;
}

// Lists every node of the scene as an entry, in FillNodeArray's order, with its kind and parent
// index. It then claims look-at targets and gives each remaining entry a unique name.
bool SceneWriter::Collect() {
    KBlockArrayOf<KFbxNode*> nodes(256);
    if (!mScene.FillNodeArray(nodes) || !mEntries.Reserve(nodes.GetCount()))
        return Fail("Out of memory listing the scene's nodes");
    for (int i = 0; i < nodes.GetCount(); ++i) {
        Entry entry;
        entry.mNode = nodes[i];
        entry.mKind = KindOf(*nodes[i], mOtherAttributes);
        KFbxNode* parent = nodes[i]->GetParent();
        // The parent is searched only among earlier entries, so it is found only when listed
        // before its child. Children of the root node keep their initial mParent.
        for (int p = i - 1; p >= 0 && parent != mScene.GetRootNode() && entry.mParent < 0; --p)
            if (nodes[p] == parent) entry.mParent = p;
        mEntries.Add(entry);
    }
    // Targets are claimed before naming, so a claimed target takes no name from the shared list.
    ClaimTargets();
    for (Entry& entry : mEntries) {
        if (entry.mKind == eEntryTarget) continue;
        const KString name = entry.mNode->GetNameOnly();
        // An empty node name becomes "Node"; any change is reported under "Node".
        if (!Unique(name.IsEmpty() ? "Node" : name.Buffer(), kMaxObjectName, entry.mName, "Node"))
            return false;
    }
    return true;
}

// A node that is only the look-at target of one camera or light (no
// attribute but a null, no children) is written as that object's target.
void SceneWriter::ClaimTargets() {
    // Pairs each camera or light with its target node when that node's entry is a dummy, not yet
    // claimed, childless and has no attribute but a null. The two entries then point at each
    // other's index, so a target shared by two objects goes to the first.
    for (int i = 0; i < mEntries.GetCount(); ++i) {
        Entry& owner = mEntries[i];
        if (owner.mKind != eEntryCamera && owner.mKind != eEntryLight) continue;
        KFbxNode* target = owner.mNode->GetTarget();
        for (int t = 0; target && t < mEntries.GetCount(); ++t) {
            Entry& candidate = mEntries[t];
            if (candidate.mNode != target || candidate.mKind != eEntryDummy ||
                candidate.mTarget >= 0 || target->GetChildCount() > 0 ||
                (target->GetNodeAttribute() && !target->GetNull()))
                continue;
            candidate.mKind = eEntryTarget;
            candidate.mTarget = i;
            owner.mTarget = t;
        }
    }
}

// Cuts `wanted` to `limit` characters and, when that name is taken, ends it
// with a number; reports the change when `what` names the kind of name.
bool SceneWriter::Unique(const char* wanted, int limit, Name& name, const char* what) {
    // Binary search over mUsedNames, which is kept sorted; `at` receives the insertion point even
    // when the text is missing.
    auto used = [this](const char* text, int& at) {
        int lo = 0, hi = mUsedNames.GetCount();
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (std::strcmp(mUsedNames[mid].mText, text) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        at = lo;
        return lo < mUsedNames.GetCount() && std::strcmp(mUsedNames[lo].mText, text) == 0;
    };
    const int length = static_cast<int>(std::strlen(wanted));
    // Zeroing first keeps the cut name terminated; `limit` must leave room for the terminator in
    // mText.
    std::memset(name.mText, 0, sizeof name.mText);
    std::memcpy(name.mText, wanted, static_cast<size_t>(length < limit ? length : limit));
    int at = 0;
    // Each retry writes the suffix over the original cut, so digits never pile up. With limit 10,
    // "Box" taken gives "Box1", then "Box2". A name already 10 long loses its last characters,
    // e.g. taken "Cylinder01" becomes "Cylinder02".
    for (int n = 1; used(name.mText, at); ++n) {
        char suffix[16];
        const int digits = std::snprintf(suffix, sizeof suffix, "%d", n);
        const int keep = length < limit - digits ? length : limit - digits;
        std::memcpy(name.mText + keep, suffix, static_cast<size_t>(digits) + 1);
    }
    const int size = mUsedNames.GetCount();
    // Add grows the list by one slot; the move below shifts the tail up and places the name at
    // `at`, keeping the list sorted for the search.
    if (mUsedNames.Add(name) < 0) return Fail("Out of memory naming the 3DS objects");
    std::memmove(&mUsedNames[at + 1], &mUsedNames[at], sizeof(Name) * size_t(size - at));
    mUsedNames[at] = name;
    // A null `what` suppresses the warning.
    if (what && std::strcmp(name.mText, wanted) != 0)
        Warn(KString::Format("%s name \"%s\" written as \"%s\" (3DS names hold %d characters)",
                             what, wanted, name.mText, limit));
    return true;
}

// Materials ------------------------------------------------------------------------------------

bool SceneWriter::Materials() {
    // Collects, for each mesh, one combo index per polygon into the shared mPolygonCombos list.
    // mFirstCombo marks where that mesh's run starts.
    KFbxArray<int> polygons;
    for (Entry& entry : mEntries) {
        if (entry.mKind != eEntryMesh) continue;
        if (!Combos(*entry.mNode->GetMesh(), polygons)) return false;
        entry.mFirstCombo = mPolygonCombos.GetCount();
        if (!mPolygonCombos.MakeRoom(polygons.GetCount()))
            return Fail("Out of memory listing the 3DS materials");
        for (int combo : polygons) mPolygonCombos.Add(combo);
    }
    for (Combo& combo : mCombos) {
        // A combo without a material is written under "Default", with only a name and maps.
        const KString name = combo.mMaterial ? combo.mMaterial->GetNameOnly() : KString("Default");
        if (!Unique(name.IsEmpty() ? "Material" : name.Buffer(), kMaxMaterialName, combo.mName,
                    "Material"))
            return false;
        WriteMaterial(combo);
    }
    return true;
}

// Writes each component of mData as a float inside a float-colour chunk.
void ColorF(Output& out, const KgeRGBVector& color) {
    out.Begin(eColorF);
    for (double c : color.mData) out.F32(c);
    out.End();
}

void Color(Output& out, uint16_t id, const KgeRGBVector& color) {
    out.Begin(id);
    ColorF(out, color);
    out.End();
}

// Nests a float percentage chunk inside the `id` chunk; `fraction` is written as given.
void Percent(Output& out, uint16_t id, double fraction) {
    out.Begin(id);
    out.Begin(ePercentF);
    out.F32(fraction);
    out.End();
    out.End();
}

void SceneWriter::WriteMaterial(const Combo& combo) {
    Output& out = *mOut;
    out.Begin(eMaterial);
    out.Begin(eMatName);
    out.Name(combo.mName.mText);
    out.End();
    if (KFbxMaterial* m = combo.mMaterial) {
        const KgeRGBVector ambient = m->GetAmbient(), diffuse = m->GetDiffuse();
        const KgeRGBVector specular = m->GetSpecular();
        Color(out, eMatAmbient, ambient);
        Color(out, eMatDiffuse, diffuse);
        Color(out, eMatSpecular, specular);
        Percent(out, eMatShininess, m->GetShininess());
        // 3DS stores transparency, so an opacity of 0.75 is written as 0.25.
        Percent(out, eMatTransparency, 1.0 - m->GetOpacity());
        out.Begin(eMatShading);
        // "lambert" gives shading 2; any other model gives 3.
        out.U16(std::strcmp(m->GetShadingModel(), "lambert") == 0 ? 2 : 3);
        out.End();
    }
    for (int map = 0; map < eMapCount; ++map)
        if (combo.mMaps[map]) WriteMap(map, *combo.mMaps[map]);
    out.End();
}

// `map` indexes kMapChunks and picks the chunk for that map slot. The strength is always 100
// percent.
void SceneWriter::WriteMap(int map, KFbxTexture& texture) {
    Output& out = *mOut;
    out.Begin(kMapChunks[map]);
    out.Begin(ePercentI);
    out.U16(100);
    out.End();
    out.Begin(eMapName);
    out.Name(ShortFileName(texture));
    out.End();
    out.Begin(eMapTiling);
    // Only a clamped U wrap sets the 0x10 flag; every other mode writes 0.
    out.U16(texture.GetWrapModeU() == KFbxTexture::eCLAMP ? 0x10 : 0);
    out.End();
    double u, v, du, dv;
    texture.GetUVScaling(u, v);
    texture.GetUVTranslation(du, dv);
    // Order must match `ids` below; the angle is the third component of the texture's default
    // rotation.
    const double values[5] = {u, v, du, dv, texture.GetDefaultR()[2]};
    const uint16_t ids[5] = {eMapUScale, eMapVScale, eMapUOffset, eMapVOffset, eMapAngle};
    for (int i = 0; i < 5; ++i) {
        out.Begin(ids[i]);
        out.F32(values[i]);
        out.End();
    }
    out.End();
}

// The texture's file as an 8.3 name without folders, the same for the same
// file and different for different ones.
KString SceneWriter::ShortFileName(KFbxTexture& texture) {
    // Names are cached by texture object, so one texture gets one name however often it is mapped.
    const intptr_t key = reinterpret_cast<intptr_t>(&texture);
    for (int i = 0; i < mFiles.GetCount(); ++i)
        if (mFiles.GetReferenceAt(i) == key) return mFiles.GetStringAt(i);
    // The relative file name is preferred when not empty.
    const char* path =
        *texture.GetRelativeFileName() ? texture.GetRelativeFileName() : texture.GetFileName();
    const char* file = path;
    for (const char* c = path; *c; ++c)
        if (*c == '/' || *c == '\\') file = c + 1;
    const char* dot = std::strrchr(file, '.');
    const KString base(file,
                       dot ? static_cast<int>(dot - file) : static_cast<int>(std::strlen(file)));
    const KString extension = dot ? KString(dot + 1, 3) : KString();
    KString name;
    // First try: the base cut to 8 characters. Clashes use 6 characters plus "~1" to "~9", then 5
    // plus the number. For example "texture_wood.jpeg" becomes "texture_.jpe", then
    // "textur~1.jpe". The extension is cut from the last dot.
    for (int n = 0; n < 1000; ++n) {
        name = n == 0 ? base.Left(8) : base.Left(n < 10 ? 6 : 5) + KString::Format("~%d", n);
        if (dot) name += "." + extension;
        bool taken = false;
        for (int i = 0; i < mFiles.GetCount() && !taken; ++i)
            taken = std::strcmp(mFiles.GetStringAt(i), name) == 0;
        if (!taken) break;
    }
    mFiles.Add(name, key);
    // Any difference from the full stored path, folders included, is reported.
    if (std::strcmp(name, path) != 0)
        Warn(KString::Format("Texture file \"%s\" written as \"%s\" (3DS keeps 8.3 names)", path,
                             name.Buffer()));
    return name;
}

// Cameras and lights ---------------------------------------------------------------------------

KgeTVector SceneWriter::TargetDirection(const Entry& entry, bool light) {
    // With a claimed target at a nonzero distance, the result is the vector to it. Otherwise it is
    // the aim direction from the node's global rotation scaled by 100, putting the written target
    // 100 units away.
    const KgeMatrix44& global = entry.mNode->GetGlobalTransform();
    if (entry.mTarget >= 0) {
        KgeTVector d = mEntries[entry.mTarget].mNode->GetGlobalTransform().GetTranslation() -
                       global.GetTranslation();
        if (d.Length() > 0.0) return d;
    }
    return AimDirection(light, RotationOf(global)) * 100.0;
}

void SceneWriter::WriteCamera(const Entry& entry) {
    Output& out = *mOut;
    KFbxCamera* camera = entry.mNode->GetCamera();
    const KgeMatrix44& global = entry.mNode->GetGlobalTransform();
    const KgeTVector position = global.GetTranslation();
    const KgeTVector direction = TargetDirection(entry, false);
    // A camera with a target uses its own roll; without one the roll is derived from the direction
    // and rotation.
    const double roll = entry.mTarget >= 0 ? camera->GetDefaultRoll()
                                           : RollOf(false, direction, RotationOf(global));
    double fov = camera->GetDefaultFieldOfView();
    // Any field of view outside (0, 180), NaN included, falls back to 40 degrees.
    if (!(fov > 0.0 && fov < 180.0)) fov = 40.0;
    out.Begin(eObject);
    out.Name(entry.mName.mText);
    out.Begin(eCamera);
    out.Vector(position);
    out.Vector(position + direction);
    out.F32(roll);
    // A lens of 18 over the tangent of half the field of view: 40 degrees gives about 49.5.
    out.F32(18.0 / std::tan(fov * M_PI / 360.0));
    out.Begin(eCameraRanges);
    out.F32(camera->GetNearPlane());
    out.F32(camera->GetFarPlane());
    out.End();
    out.End();
    out.End();
}

void SceneWriter::WriteLight(const Entry& entry) {
    Output& out = *mOut;
    KFbxLight* light = entry.mNode->GetLight();
    const KgeTVector position = entry.mNode->GetGlobalTransform().GetTranslation();
    out.Begin(eObject);
    out.Name(entry.mName.mText);
    out.Begin(eLight);
    out.Vector(position);
    ColorF(out, light->GetDefaultColor());
    out.Begin(eLightMultiplier);
    // An intensity of 100 becomes a multiplier of 1.0.
    out.F32(light->GetDefaultIntensity() / 100.0);
    out.End();
    // Every light type but point gets a spotlight chunk with a target point, so directional lights
    // are written as spotlights. The cone angle fills both angle values.
    if (light->GetLightType() != KFbxLight::ePOINT) {
        const double cone = light->GetDefaultConeAngle();
        out.Begin(eSpotlight);
        out.Vector(position + TargetDirection(entry, true));
        out.F32(cone);
        out.F32(cone);
        out.End();
    }
    // An empty light-off chunk marks a light that casts no light.
    if (!light->GetCastLight()) {
        out.Begin(eLightOff);
        out.End();
    }
    out.End();
    out.End();
}

// The report -----------------------------------------------------------------------------------

void SceneWriter::WarnLeftOut() {
    struct Line {
        int mCount;
        const char* mText;
    };
    // Only counts above zero are reported, one warning line each.
    const Line lines[] = {
        {mSplitMeshes, "%d meshes above 65535 vertices or faces split into pieces"},
        {mTriangulated, "%d polygons of more than three corners split into triangles"},
        {mDroppedPolygons, "%d polygons of fewer than three corners left out"},
        {mNormals, "Normals of %d meshes left out (3DS smooths by smoothing groups)"},
        {mColors, "Vertex colours of %d meshes left out"},
        {mExtraUVs, "UV sets beyond the first of %d meshes left out"},
        {mExtraTextures, "Textures of %d meshes on layers 3DS has no map for left out"},
        {mDeformed, "Skins, links and shapes of %d meshes left out"},
        {mOtherAttributes,
         "%d nodes of kinds 3DS cannot hold (skeletons, NURBS ...) written as dummies"},
        {mDirectional, "%d directional lights written as spotlights"},
        {mOffFrameKeys, "%d keys moved to the nearest of 30 frames per second"},
        {mOtherAnimation,
         "Animation of %d nodes beyond what 3DS tracks carry (positions, and rotations and "
         "scales of objects) left out"},
    };
    for (const Line& line : lines)
        if (line.mCount > 0) Warn(KString::Format(line.mText, line.mCount));
}

}  // namespace k3ds

// The writer ------------------------------------------------------------------------------------

KFbxWriter3ds::KFbxWriter3ds(KFbxSdkManager& manager) : KFbxWriter(manager) {}

// Closes any open file; an unwritten file stays on disk as created.
KFbxWriter3ds::~KFbxWriter3ds() {
    FileClose();
}

bool KFbxWriter3ds::FileCreate(const char* path) {
    // Any file still open is closed first, so one writer holds at most one file.
    FileClose();
    if (!path || !mFile.Open(path, "wb")) {
        GetError().SetLastError(eFileNotCreated, "Cannot create %s", path ? path : "");
        return false;
    }
    return true;
}

bool KFbxWriter3ds::FileClose() {
    // Nothing open counts as a successful close.
    if (!mFile.IsOpen()) return true;
    return mFile.Close();
}

KStreamOptions* KFbxWriter3ds::GetWriteOptions() {
    // WriteScene accepts only this options type.
    return KNew<KStreamOptionsFbx>();
}

// Static trampoline: `writer` is the KFbxWriter3ds passed as the context at SceneWriter creation.
void KFbxWriter3ds::Warn(void* writer, const char* text) {
    static_cast<KFbxWriter3ds*>(writer)->AddWarning(text);
}

bool KFbxWriter3ds::WriteScene(KFbxScene& scene, KStreamOptions* options) {
    if (!options || !options->IsA(&KStreamOptionsFbx::ClassInfo)) {
        GetError().SetLastError(eStreamOptionsNotSet, "The 3DS writer needs its write options");
        return false;
    }
    if (!mFile.IsOpen()) {
        GetError().SetLastError(eFileNotOpened, "No 3DS file is open");
        return false;
    }
    // The whole file is built in memory and written in one call, so a failure while building
    // writes nothing to the file.
    k3ds::Output out;
    k3ds::SceneWriter writer(scene, *static_cast<KStreamOptionsFbx*>(options), Warn, this);
    const KString take = scene.GetCurrentTakeName();
    const bool ok = writer.Write(out);
    // The current take is restored whatever the result, since choosing a take during the write may
    // change it.
    scene.SetCurrentTake(take);
    if (!ok) {
        GetError().SetLastError(eUnidentifiedError, "%s", writer.Problem().Buffer());
        return false;
    }
    // A short write is reported as out of disk space.
    if (mFile.Write(out.GetData(), out.GetSize()) != out.GetSize()) {
        GetError().SetLastError(eOutOfDiskSpace, "Cannot write the 3DS file %s",
                                mFile.GetFileName());
        return false;
    }
    return true;
}

KFbxWriter* KFbxCreateWriter3ds(KFbxSdkManager& manager) {
    return KNew<KFbxWriter3ds>(manager);
}
