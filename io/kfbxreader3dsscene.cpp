// The 3DS reader's scene building: materials and textures, meshes with their
// local axes, cameras and lights, the keyframer hierarchy and its take (see
// the top of io/kfbxreader3ds.h for the mapping).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "animation/kfcurve.h"
#include "base/kprogress.h"
#include "io/kfbxreader.h"
#include "io/kfbxreader3dsinternal.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnull.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxtexture.h"

namespace k3ds {
namespace {

// Orders names byte by byte over their common length, then by length, so a prefix sorts first:
// "ab" before "abc", since the two first bytes are equal and 2 < 3.
bool Before(const Text& a, const Text& b) {
    const int n = std::min(a.mLength, b.mLength);
    const int c = std::memcmp(a.mText, b.mText, static_cast<size_t>(n));
    return c < 0 || (c == 0 && a.mLength < b.mLength);
}

// Names are equal only with equal length and equal bytes; the texts are not zero-terminated, so
// the length is checked first.
bool Same(const Text& a, const Text& b) {
    return a.mLength == b.mLength && std::memcmp(a.mText, b.mText, size_t(a.mLength)) == 0;
}

// Items of a list sorted by name, for look-ups in log time.
class NameIndex {
  public:
    // Lists the items `keep` accepts (all by default).
    template <class Item, class Keep>
    bool Build(const KFbxArray<Item>& items, Keep keep) {
        // Both lists are rebuilt from scratch, so Build can be called again on the same index.
        mOrder.Clear();
        mNames.Clear();
        // Reserving up front turns running out of memory into a false return before any name is
        // listed.
        if (!mOrder.Reserve(items.GetCount()) || !mNames.Reserve(items.GetCount())) return false;
        for (int i = 0; i < items.GetCount(); ++i) {
            // Every item's name is kept, including those `keep` rejects, so that an item index
            // taken from mOrder indexes mNames directly.
            mNames.Add(items[i].mName);
            if (keep(items[i])) mOrder.Add(i);
        }
        // The stable sort keeps items with equal names in array order, so among duplicates the
        // lowest item index comes first.
        std::stable_sort(mOrder.begin(), mOrder.end(),
                         [this](int a, int b) { return Before(mNames[a], mNames[b]); });
        return true;
    }
    // The first item of that name, or -1.
    int Find(const Text& name) const {
        // Binary search for the first listed item whose name is not before `name`; on an empty
        // list it returns end() and Find gives -1.
        const int* at =
            std::lower_bound(mOrder.begin(), mOrder.end(), name,
                             [this](int i, const Text& n) { return Before(mNames[i], n); });
        // Gives the item's index in the original array, not its position in mOrder; with duplicate
        // names that is the earliest item.
        return at != mOrder.end() && Same(mNames[*at], name) ? *at : -1;
    }

  private:
    KFbxArray<int> mOrder;
    KFbxArray<Text> mNames;
};

// Vertices are packed at 12 bytes each, so vertex 2 is read from bytes 24 to 36; the caller keeps
// i below the object's point count.
KgeTVector PointAt(const uint8_t* points, int i) {
    Data data{points + 12 * i, points + 12 * i + 12};
    return data.Vector();
}

// Camera and light targets are the keyframer nodes that get a null and a ".Target" name and can be
// pointed at through the look-at link.
bool IsTarget(uint16_t tag) {
    return tag == eNodeCameraTarget || tag == eNodeLightTarget;
}
bool IsTarget(const NodeInfo& node) {
    return IsTarget(node.mTag);
}

// Moves the angle by whole turns until it is within 180 degrees of the previous key, so a curve
// does not spin the long way: 350 after 10 becomes -10, and -170 after 170 becomes 190.
double Unroll(double angle, double previous) {
    while (angle - previous > 180.0) angle -= 360.0;
    while (angle - previous < -180.0) angle += 360.0;
    return angle;
}

// Creates layers until `index` exists, so asking for layer 3 on a mesh with one layer also creates
// layers 1 and 2; null if a creation fails.
KFbxLayer* LayerAt(KFbxMesh& mesh, int index) {
    while (mesh.GetLayerCount() <= index)
        if (mesh.CreateLayer() < 0) return nullptr;
    return mesh.GetLayer(index);
}

// Builds one scene from one checked summary; every failure sets mError and returns false or null
// up to Run.
class Builder {
  public:
    // The manager is dereferenced here, which is why BuildScene checks that the scene has one
    // first.
    Builder(const Model& model, KFbxScene& scene, KStreamOptionsFbx& options, KError& error)
        : mModel(model),
          mScene(scene),
          mManager(*scene.GetFbxSdkManager()),
          mOptions(options),
          mError(error) {}
    bool Run();

  private:
    // Records an unidentified error with the given text and returns false, so callers can write
    // `return Fail(...)`.
    bool Fail(const char* what);
    bool Materials();
    KFbxTexture* Texture(const MaterialInfo& info, int map);
    KFbxNode* NewNode(const KString& name, KFbxNode* parent);
    KFbxNode* StaticObject(const ObjectInfo& object);
    KFbxNodeAttribute* Attribute(const ObjectInfo& object, const KgeMatrix44& toLocal);
    KFbxMesh* Mesh(const ObjectInfo& object, const KgeMatrix44& toLocal);
    bool Polygons(KFbxMesh& mesh, const ObjectInfo& object);
    bool FaceData(KFbxMesh& mesh, const ObjectInfo& object);
    bool Layers(KFbxMesh& mesh, const KFbxArray<int>& faceMaterials);
    KFbxCamera* Camera(const ObjectInfo& object);
    KFbxLight* Light(const ObjectInfo& object);
    bool Keyframer();
    KFbxNode* KeyframedNode(const NodeInfo& info, const ObjectInfo*& object);
    bool Link(KFbxArray<KFbxNode*>& nodes);
    bool Place(KFbxNode& node, const NodeInfo& info, const ObjectInfo* object, bool targeted);
    bool Curves(KFbxNode& node, KFbxNode::EChannel channel, const KFbxArray<Key>& keys,
                const KFbxArray<KgeTVector>& values);

    const Model& mModel;
    KFbxScene& mScene;
    KFbxSdkManager& mManager;
    KStreamOptionsFbx& mOptions;
    KError& mError;
    // The material and object indexes list every entry; the target index lists only camera and
    // light target nodes.
    NameIndex mMaterialNames, mObjectNames, mTargetNames;
    // One slot per material of the file, indexed like mModel.mMaterials.
    KFbxArray<KFbxMaterial*> mMaterials;
    // Slot m * eMapCount + map holds material m's texture for that map; it stays empty where no
    // texture was made.
    KFbxArray<KFbxTexture*> mTextures;  // eMapCount per material
    // Stays empty when no animation is to be read; Keyframer and Place then add no take and no
    // curves.
    KString mTake;
    // Vertices and faces the meshes built may still have: a mesh used by
    // several keyframer nodes is copied for each, and a small file must not
    // make a huge scene that way.
    int64_t mBudget = 0;
};

bool Builder::Fail(const char* what) {
    mError.SetLastError(KFbxReader::eUnidentifiedError, "%s", what);
    return false;
}

// Each object allows sixteen copies of its vertices and faces, plus a shared four million. For one
// object of 100 vertices and 50 faces the budget is 16 x 150 + 4,000,000 = 4,002,400. The sum is
// done in 64 bits so that large counts cannot overflow.
bool Builder::Run() {
    for (const ObjectInfo& object : mModel.mObjects)
        mBudget += 16 * int64_t(object.mPointCount + object.mFaceCount);
    mBudget += 4000000;
    auto all = [](const auto&) { return true; };
    auto target = [](const NodeInfo& node) { return IsTarget(node.mTag); };
    if (!mMaterialNames.Build(mModel.mMaterials, all) ||
        !mObjectNames.Build(mModel.mObjects, all) || !mTargetNames.Build(mModel.mNodes, target))
        return Fail("Out of memory reading the 3DS file");
    // A take is named only when animation is asked for and some key lies past frame 0.
    if (mOptions.GetOption(KStreamOptionsFbx::eAnimation) && mModel.mAnimated) {
        KStreamTakeInfo* take = mOptions.GetTake(0);
        // A take in the options is used only when it is selected; an unselected take leaves mTake
        // empty, and so no curves are made.
        if (take && take->mSelect) mTake = take->mName;
        if (!take) mTake = mModel.mTakeName.mLength ? mModel.mTakeName.Get() : "Take 001";
    }
    // Materials come first because FaceData and Layers look faces' materials up in mMaterials and
    // mTextures.
    if (!Materials()) return false;
    // With a keyframer, Keyframer builds its nodes and then every object that no node uses;
    // without one, each object is built on its own at the top.
    if (mModel.mNodes.GetCount() > 0) return Keyframer();
    for (const ObjectInfo& object : mModel.mObjects)
        if (!StaticObject(object)) return false;
    return true;
}

// Materials and textures ------------------------------------------------------------------------

bool Builder::Materials() {
    const bool textures = mOptions.GetOption(KStreamOptionsFbx::eTextures);
    // Both arrays are sized from the file's material count even when materials are not read, so
    // indexing them by material number stays within their range.
    if (!mMaterials.SetCount(mModel.mMaterials.GetCount()) ||
        !mTextures.SetCount(mModel.mMaterials.GetCount() * eMapCount))
        return Fail("Out of memory reading the 3DS materials");
    if (!mOptions.GetOption(KStreamOptionsFbx::eMaterials)) return true;
    for (int m = 0; m < mModel.mMaterials.GetCount(); ++m) {
        const MaterialInfo& info = mModel.mMaterials[m];
        KFbxMaterial* material = mManager.CreateKFbxMaterial(info.mName.Get());
        if (!material) return Fail("Out of memory reading the 3DS materials");
        mScene.AddMaterial(material);
        material->SetAmbient(info.mAmbient[0], info.mAmbient[1], info.mAmbient[2]);
        material->SetDiffuse(info.mDiffuse[0], info.mDiffuse[1], info.mDiffuse[2]);
        material->SetSpecular(info.mSpecular[0], info.mSpecular[1], info.mSpecular[2]);
        material->SetShininess(info.mShininess);
        // The file stores transparency, so a transparency of 0.25 gives an opacity of 0.75.
        material->SetOpacity(1.0 - info.mTransparency);
        // Shading values 0 to 2 give "lambert"; the default value 3 and anything higher give
        // "phong".
        material->SetShadingModel(info.mShading <= 2 ? "lambert" : "phong");
        mMaterials[m] = material;
        // The loop condition also tests the textures option, so with textures off no map is looked
        // at.
        for (int map = 0; map < eMapCount && textures; ++map)
            if (info.mMaps[map].mPresent && info.mMaps[map].mFile.mLength > 0 &&
                !(mTextures[m * eMapCount + map] = Texture(info, map)))
                return Fail("Out of memory reading the 3DS textures");
    }
    return true;
}

KFbxTexture* Builder::Texture(const MaterialInfo& info, int map) {
    const MapInfo& m = info.mMaps[map];
    // Textures are named after their material and map, for example a material "Wood" with its map
    // name appended after "_".
    KString name = info.mName.Get();
    name += "_";
    name += kMapNames[map];
    KFbxTexture* texture = mManager.CreateKFbxTexture(name);
    if (!texture) return nullptr;
    mScene.AddTexture(texture);
    const KString file = m.mFile.Get();
    texture->SetFileName(file);
    texture->SetRelativeFileName(file);
    texture->SetUVScaling(m.mUScale, m.mVScale);
    texture->SetUVTranslation(m.mUOffset, m.mVOffset);
    // The map's rotation angle is kept as a rotation about Z.
    texture->SetDefaultR(0.0, 0.0, m.mAngle);
    // Only bit 0x10 of the tiling flags is read; it clamps both directions, and otherwise the
    // texture keeps its default wrap mode.
    if (m.mTiling & 0x10) texture->SetWrapMode(KFbxTexture::eCLAMP, KFbxTexture::eCLAMP);
    if (map == eMapBump) texture->SetTextureTypeUse(KFbxTexture::eUSE6_BUMP_NORMAL_MAP);
    if (map == eMapReflection)
        texture->SetTextureTypeUse(KFbxTexture::eUSE6_SPHERICAL_REFLECTION_MAP);
    return texture;
}

// Objects ---------------------------------------------------------------------------------------

KFbxNode* Builder::NewNode(const KString& name, KFbxNode* parent) {
    // Every node is attached to a parent at once; Link may later move keyframer nodes under their
    // parents.
    KFbxNode* node = mManager.CreateKFbxNode(name);
    if (!node || !parent->AddChild(node)) {
        Fail("Out of memory reading the 3DS nodes");
        return nullptr;
    }
    return node;
}

KFbxNodeAttribute* Builder::Attribute(const ObjectInfo& object, const KgeMatrix44& toLocal) {
    KFbxNodeAttribute* attribute = nullptr;
    if (object.mKind == eObjectMesh) {
        // The budget is charged for every mesh built, static or keyframed, before the mesh is
        // made, so each extra use of one object costs its vertex and face count again.
        mBudget -= object.mPointCount + object.mFaceCount;
        if (mBudget < 0) {
            mError.SetLastError(KFbxReader::eFileCorrupted,
                                "The keyframer uses object \"%s\" more times than a scene of "
                                "this file's size can hold",
                                object.mName.Get().Buffer());
            return nullptr;
        }
        attribute = Mesh(object, toLocal);
    }
    if (object.mKind == eObjectCamera) attribute = Camera(object);
    if (object.mKind == eObjectLight) attribute = Light(object);
    // The builders return null without an error of their own when memory runs out; the HasError
    // test keeps the budget message when that was the cause.
    if (!attribute && !mError.HasError()) Fail("Out of memory reading the 3DS objects");
    return attribute;
}

// An object without a keyframer node: at the top, placed by its mesh axes or
// its position and target.
KFbxNode* Builder::StaticObject(const ObjectInfo& object) {
    // Each static object updates the progress text and checks for cancellation.
    KProgress::Get().SetText(object.mName.Get());
    if (KProgress::Get().IsCancelled()) {
        Fail("Operation canceled");
        return nullptr;
    }
    KFbxNode* node = NewNode(object.mName.Get(), mScene.GetRootNode());
    if (!node) return nullptr;
    KgeMatrix44 placed;
    if (object.mKind == eObjectMesh) {
        // The node's transform and the inverse used for the control points are both rebuilt from
        // the rotation, scaling and translation taken from the axes, so that the local vertices
        // placed by the node land back where the file has them.
        const KgeTVector r = object.mAxes.GetRotation();
        const KgeTVector s = object.mAxes.GetScaling();
        placed = KgeMatrix44(object.mAxes.GetTranslation(), r, s);
        node->SetDefaultR(r);
        node->SetDefaultS(s);
        node->SetDefaultT(object.mAxes.GetTranslation());
    } else {
        node->SetDefaultT(object.mPosition);
        // Only cameras and spotlights are turned towards their target; an omni light keeps its
        // position alone.
        if (object.mKind == eObjectCamera || object.mSpot) {
            const bool light = object.mKind == eObjectLight;
            // Roll applies only to cameras; a spotlight is aimed without it.
            const double roll = light ? 0.0 : object.mRoll;
            node->SetDefaultR(
                AimRotation(light, object.mTarget - object.mPosition, roll).GetRotation());
        }
    }
    // Only meshes use `placed`; cameras and lights ignore it.
    KFbxNodeAttribute* attribute = Attribute(object, placed.Inverse());
    if (!attribute) return nullptr;
    node->SetNodeAttribute(attribute);
    return node;
}

KFbxMesh* Builder::Mesh(const ObjectInfo& object, const KgeMatrix44& toLocal) {
    KFbxMesh* mesh = mManager.CreateKFbxMesh();
    if (!mesh) return nullptr;
    // The lambda is called once per control point in order, so `i` walks the packed vertices from
    // 0, and each is moved from world space into the local axes.
    const bool ok =
        mesh->InitControlPointsWith(object.mPointCount,
                                    [&, i = 0](KgeTVector& p) mutable {
                                        p = toLocal.TransformPoint(PointAt(object.mPoints, i++));
                                    }) &&
        Polygons(*mesh, object) && FaceData(*mesh, object);
    if (ok) return mesh;
    // A mesh that fails partway is destroyed here rather than left in the manager.
    mManager.DestroyKFbxNodeAttribute(mesh);
    return nullptr;
}

bool Builder::Polygons(KFbxMesh& mesh, const ObjectInfo& object) {
    KFbxArray<int> values;
    const int corners = 3 * object.mFaceCount;
    if (!values.SetCount(corners) || !mesh.ReservePolygons(object.mFaceCount, corners))
        return false;
    // Each face takes 8 bytes: three 16-bit vertex indices and a flags word.
    Data faces{object.mFaces, object.mFaces + 8 * size_t(object.mFaceCount)};
    for (int f = 0; f < object.mFaceCount; ++f) {
        values[3 * f] = faces.U16();
        values[3 * f + 1] = faces.U16();
        // The third index is stored as its bitwise complement, a negative value that closes the
        // triangle; vertex 5 becomes -6.
        values[3 * f + 2] = ~int(faces.U16());
        faces.U16();  // edge visibility flags
    }
    bool open = false;
    if (!mesh.AddStoredPolygons(values.GetArray(), corners, open)) return false;
    // A mesh without UVs gets no UV element at all.
    if (object.mUVCount == 0) return true;
    KFbxLayer* layer = LayerAt(mesh, 0);  // a mesh without faces has none yet
    KFbxLayerElementUV* uvs = layer ? layer->CreateUVs() : nullptr;
    if (!uvs) return false;
    uvs->SetMappingMode(KFbxLayerElement::eBY_CONTROL_POINT);
    uvs->SetReferenceMode(KFbxLayerElement::eDIRECT);
    // UVs are 8 bytes each, read as two 32-bit floats.
    Data data{object.mUVs, object.mUVs + 8 * size_t(object.mUVCount)};
    // A vertex beyond the UV list gets (0, 0).
    return uvs->GetDirectArray().SetCountWith(object.mPointCount, [&](KFbxVector2& uv) {
        const double u = data.Left() >= 8 ? data.F32() : 0.0;
        const double v = data.Left() >= 4 ? data.F32() : 0.0;
        uv = KFbxVector2(u, v);
    });
}

// Face materials and smoothing groups, from the face chunk's children.
bool Builder::FaceData(KFbxMesh& mesh, const ObjectInfo& object) {
    KFbxArray<int> faceMaterials;
    // -1 marks a face without a material.
    if (!faceMaterials.SetCount(object.mFaceCount, -1)) return false;
    bool anyMaterial = false;
    // The walk starts after the 2-byte face count and the 8 bytes per face, so it sees only the
    // face chunk's children.
    ChunkWalk walk(mModel.mFile, object.mFaceChunk, 2 + 8 * size_t(object.mFaceCount));
    Chunk chunk;
    while (walk.Next(chunk)) {
        Data data = chunk.Body();
        if (chunk.mId == eFaceMaterial) {
            Text name;
            name.mText = data.Name(name.mLength);
            // An unknown material name gives -1, and so does a file with no materials at all.
            const int material = mMaterials.IsEmpty() ? -1 : mMaterialNames.Find(name);
            const int count = data.U16();
            // The loop stops at once for an unknown material or one that was not created because
            // materials are off; a later material chunk naming the same face overrides an earlier
            // one.
            for (int i = 0; i < count && material >= 0 && mMaterials[material]; ++i)
                faceMaterials[data.U16()] = material;
            anyMaterial = anyMaterial || (material >= 0 && mMaterials[material]);
        } else if (chunk.mId == eSmoothing && object.mFaceCount > 0) {
            KFbxLayer* layer = LayerAt(mesh, 0);
            KFbxLayerElementPolygonGroup* groups = layer ? layer->CreatePolygonGroups() : nullptr;
            if (!groups) return false;
            groups->SetMappingMode(KFbxLayerElement::eBY_POLYGON);
            groups->SetReferenceMode(KFbxLayerElement::eINDEX);
            if (!groups->GetIndexArray().SetCountWith(
                    object.mFaceCount, [&](int& g) { g = static_cast<int>(data.U32()); }))
                return false;
        }
    }
    // The material and texture layers are made only when at least one face got a material.
    return !anyMaterial || Layers(mesh, faceMaterials);
}

// The by-polygon element of `layer` for type, indices to direct, sized for
// every face.
template <class Element>
Element* PolygonElement(Element* element, int faces) {
    // A null element from a failed layer or creation passes straight through as null.
    if (!element) return nullptr;
    element->SetMappingMode(KFbxLayerElement::eBY_POLYGON);
    element->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
    // Faces are marked -1 until a caller sets their index.
    return element->GetIndexArray().SetCount(faces, -1) ? element : nullptr;
}

// The material element of layer 0 and one texture layer per map in use.
bool Builder::Layers(KFbxMesh& mesh, const KFbxArray<int>& faceMaterials) {
    const int faces = faceMaterials.GetCount();
    KFbxLayer* layer = LayerAt(mesh, 0);
    // The material element always goes on layer 0.
    auto* materials = PolygonElement(layer ? layer->CreateMaterials() : nullptr, faces);
    if (!materials) return false;
    for (int f = 0; f < faces; ++f) {
        const int m = faceMaterials[f];
        if (m < 0) continue;
        // Each material is added to the mesh's own list only once, so a material shared by many
        // faces gets a single index.
        int index = mesh.GetMaterialIndex(mMaterials[m]);
        if (index < 0) index = mesh.AddMaterial(mMaterials[m]);
        materials->GetIndexArray()[f] = index;
    }
    // Each map gets its texture element on the layer numbered like the map, created only when the
    // first face using that map is found; with only a bump map, the layers below it are created
    // empty.
    for (int map = 0; map < eMapCount; ++map) {
        KFbxLayerElementTexture* textures = nullptr;
        for (int f = 0; f < faces; ++f) {
            const int m = faceMaterials[f];
            KFbxTexture* texture = m < 0 ? nullptr : mTextures[m * eMapCount + map];
            if (!texture) continue;
            if (!textures) {
                KFbxLayer* layer = LayerAt(mesh, map);
                textures = PolygonElement(layer ? layer->CreateTextures() : nullptr, faces);
                if (!textures) return false;
                textures->SetName(kMapNames[map]);
            }
            int index = mesh.GetTextureIndex(texture);
            if (index < 0) index = mesh.AddTexture(texture);
            textures->GetIndexArray()[f] = index;
        }
    }
    return true;
}

KFbxCamera* Builder::Camera(const ObjectInfo& object) {
    KFbxCamera* camera = mManager.CreateKFbxCamera();
    if (!camera) return nullptr;
    const double lens = object.mLens > 0.0 ? object.mLens : 50.0;
    // The field of view is 2 atan(18 / lens) in degrees: a 50 mm lens gives 2 x 19.8, about 39.6
    // degrees; a lens of zero or below falls back to 50.
    camera->SetDefaultFieldOfView(2.0 * std::atan(18.0 / lens) * 180.0 / M_PI);
    // Clipping planes are set only when the file gave a positive value.
    if (object.mNear > 0.0) camera->SetNearPlane(object.mNear);
    if (object.mFar > 0.0) camera->SetFarPlane(object.mFar);
    return camera;
}

KFbxLight* Builder::Light(const ObjectInfo& object) {
    KFbxLight* light = mManager.CreateKFbxLight();
    if (!light) return nullptr;
    light->SetLightType(object.mSpot ? KFbxLight::eSPOT : KFbxLight::ePOINT);
    light->SetDefaultColor(object.mColor);
    // A multiplier of 1 gives an intensity of 100.
    light->SetDefaultIntensity(100.0 * object.mMultiplier);
    // The spot cone takes the falloff angle; the hotspot is not used.
    if (object.mSpot) light->SetDefaultConeAngle(object.mFalloff);
    light->SetCastLight(!object.mOff);
    return light;
}

// Keyframer -------------------------------------------------------------------------------------

KFbxNode* Builder::KeyframedNode(const NodeInfo& info, const ObjectInfo*& object) {
    object = nullptr;
    // Dummy nodes are nulls and look up no object.
    const bool dummy = info.mName.Is("$$$DUMMY");
    if (!dummy) {
        // The first object with the node's name is used, so a name shared by several objects
        // always resolves to the earliest.
        const int found = mObjectNames.Find(info.mName);
        object = found >= 0 ? &mModel.mObjects[found] : nullptr;
    }
    // A dummy, or a node with an instance name, is named by its instance name; the others by the
    // object name.
    KString name = dummy || info.mInstance.mLength ? info.mInstance.Get() : info.mName.Get();
    if (IsTarget(info.mTag)) name += ".Target";
    // Every keyframer node starts under the root; Link moves it under its parent once all nodes
    // exist.
    KFbxNode* node = NewNode(name, mScene.GetRootNode());
    if (!node) return nullptr;
    KFbxNodeAttribute* attribute = nullptr;
    // Each node that uses a mesh object builds its own mesh through Attribute, so a mesh shared by
    // several nodes is copied and charged to the budget each time; targets get a null even though
    // they carry their camera's or light's name.
    if (object && !IsTarget(info.mTag))
        attribute = Attribute(*object, object->mAxes.Inverse());
    else
        attribute = mManager.CreateKFbxNull();
    if (!attribute) {
        if (!mError.HasError()) Fail("Out of memory reading the 3DS nodes");
        return nullptr;
    }
    node->SetNodeAttribute(attribute);
    // A target shares its camera's or light's name, so it must not count as a use of that object.
    if (IsTarget(info.mTag)) object = nullptr;
    return node;
}

bool Builder::Keyframer() {
    const int count = mModel.mNodes.GetCount();
    KFbxArray<KFbxNode*> nodes;
    // One flag per object; objects that no node uses are built afterwards as static objects.
    KFbxArray<uint8_t> used;
    if (!nodes.SetCount(count, nullptr) || !used.SetCount(mModel.mObjects.GetCount(), 0))
        return Fail("Out of memory reading the 3DS keyframer");
    for (int i = 0; i < count; ++i) {
        if (KProgress::Get().IsCancelled()) return Fail("Operation canceled");
        const ObjectInfo* object = nullptr;
        if (!(nodes[i] = KeyframedNode(mModel.mNodes[i], object))) return false;
        // The object's index is its distance from the start of the object array.
        if (object) used[int(object - mModel.mObjects.GetArray())] = 1;
    }
    // Parenting waits until every node exists, because a parent may come later in the list than
    // its child.
    if (!Link(nodes)) return false;
    for (int o = 0; o < mModel.mObjects.GetCount(); ++o)
        if (!used[o] && !StaticObject(mModel.mObjects[o])) return false;
    if (!mTake.IsEmpty()) {
        KFbxTakeInfo take;
        take.mName = mTake;
        KTime start, stop;
        // The take spans the keyframer's start and end frames, turned into time by FrameTicks.
        start.Set(FrameTicks(mModel.mStart));
        stop.Set(FrameTicks(mModel.mEnd));
        take.mLocalTimeSpan.Set(start, stop);
        take.mReferenceTimeSpan.Set(start, stop);
        if (!mScene.SetTakeInfo(take)) return Fail("Out of memory reading the 3DS take");
    }
    return true;
}

// Parents by id (a node whose parent is unknown, or would close a cycle,
// stays at the top), targets, and the transform of every node.
bool Builder::Link(KFbxArray<KFbxNode*>& nodes) {
    KFbxArray<int> byId;
    // One slot per possible 16-bit node id, so lookups by id need no search.
    if (!byId.SetCount(0x10000, -1)) return Fail("Out of memory reading the 3DS keyframer");
    for (int i = 0; i < nodes.GetCount(); ++i)
        if (byId[mModel.mNodes[i].mId] < 0) byId[mModel.mNodes[i].mId] = i;
    for (int i = 0; i < nodes.GetCount(); ++i) {
        const int parent = byId[mModel.mNodes[i].mParent];
        // A node listing itself as its parent stays where it is.
        if (parent >= 0 && parent != i) nodes[parent]->AddChild(nodes[i]);
    }
    for (int i = 0; i < nodes.GetCount(); ++i) {
        const NodeInfo& info = mModel.mNodes[i];
        // A target node has the same name as the camera or light it belongs to, so the target
        // index finds it by the node's name.
        const int t = IsTarget(info) ? -1 : mTargetNames.Find(info.mName);
        const bool targeted = t >= 0 && !nodes[t]->IsAncestorOrSelf(nodes[i]);
        if (targeted) nodes[i]->SetTarget(nodes[t]);
        const int found = IsTarget(info.mTag) ? -1 : mObjectNames.Find(info.mName);
        // Target nodes get no object, so they are placed by their tracks alone.
        if (!Place(*nodes[i], info, found >= 0 ? &mModel.mObjects[found] : nullptr, targeted))
            return false;
    }
    return true;
}

// The values of a track's keys: positions and scales as they are, rotations
// turned into Euler angles of the rotation reached at each key.
bool TrackValues(const TrackInfo& track, int slot, KFbxArray<Key>& keys,
                 KFbxArray<KgeTVector>& values) {
    // Rotation keys hold four values (angle, then axis); position and scale keys hold three.
    if (!ReadKeys(track, slot == eSlotRot ? 4 : 3, keys) || !values.SetCount(keys.GetCount()))
        return false;
    KgeMatrix44 rotation;
    for (int k = 0; k < keys.GetCount(); ++k) {
        const double* v = keys[k].mValue;
        if (slot != eSlotRot) {
            values[k] = KgeTVector(v[0], v[1], v[2]);
            continue;
        }
        KgeMatrix44 turn;
        AxisAngleToMatrix(v[0], KgeTVector(v[1], v[2], v[3]), turn);
        // Each rotation key turns on from the rotation reached at the previous key, so the
        // rotations are composed one after another and never applied alone.
        rotation = k == 0 ? turn : Rotate(turn, rotation);
        KgeTVector euler = rotation.GetRotation();
        // Each Euler angle is unrolled against the previous key's value, so a jump from 170 to
        // -170 becomes 190.
        for (int c = 0; c < 3 && k > 0; ++c) euler[c] = Unroll(euler[c], values[k - 1][c]);
        values[k] = euler;
    }
    return true;
}

// The node's default transform from the first key of each track and, when
// animated, its curves in the take.
bool Builder::Place(KFbxNode& node, const NodeInfo& info, const ObjectInfo* object, bool targeted) {
    KFbxArray<Key> keys[eSlotCount];
    KFbxArray<KgeTVector> values[eSlotCount];
    // All three tracks are read before anything is set, because their first keys give the defaults
    // and all their keys give the curves.
    for (int t = 0; t < eSlotCount; ++t)
        if (!TrackValues(info.mTracks[t], t, keys[t], values[t]))
            return Fail("Out of memory reading the 3DS tracks");
    // The first key of each track gives the default value; a track without keys leaves the default
    // as it was.
    if (values[eSlotPos].GetCount()) node.SetDefaultT(values[eSlotPos][0]);
    if (values[eSlotRot].GetCount()) node.SetDefaultR(values[eSlotRot][0]);
    if (values[eSlotScale].GetCount()) node.SetDefaultS(values[eSlotScale][0]);
    // A node is aimed from the object's own position and target only when it is a camera or
    // spotlight, has no rotation track and no look-at target.
    if (object && object->mKind != eObjectMesh && !targeted && !values[eSlotRot].GetCount() &&
        (object->mKind == eObjectCamera || object->mSpot)) {
        // The aim is in world space; the node turns within its parent's.
        const bool light = object->mKind == eObjectLight;
        KgeMatrix44 aim =
            AimRotation(light, object->mTarget - object->mPosition, light ? 0.0 : object->mRoll);
        // The aim is in world space, so it is taken back through the parent's global rotation to
        // keep the node pointing the same way under a parent.
        if (KFbxNode* parent = node.GetParent(); parent && parent != mScene.GetRootNode())
            aim = Rotate(aim, Transposed(RotationOf(parent->GetGlobalTransform())));
        node.SetDefaultR(aim.GetRotation());
    }
    // A targeted camera's node orientation comes from the look-at link, so its roll is kept on the
    // camera itself.
    if (object && object->mKind == eObjectCamera && targeted)
        if (KFbxCamera* camera = node.GetCamera()) camera->SetDefaultRoll(object->mRoll);
    // A zero pivot sets no geometric translation.
    if (info.mPivot.Length() > 0.0)
        node.SetGeometricTranslation(KFbxNode::eSOURCE_SET, -info.mPivot);
    if (mTake.IsEmpty()) return true;
    for (int t = 0; t < eSlotCount; ++t)
        if (!Curves(node, static_cast<KFbxNode::EChannel>(t), keys[t], values[t])) return false;
    return true;
}

bool Builder::Curves(KFbxNode& node, KFbxNode::EChannel channel, const KFbxArray<Key>& keys,
                     const KFbxArray<KgeTVector>& values) {
    // A track without keys creates neither a take node nor curves.
    if (keys.GetCount() == 0) return true;
    // The take node is made only once per node, for the first track that has keys.
    if (node.FindTakeNode(mTake) < 0 && !node.CreateTakeNode(mTake))
        return Fail("Out of memory reading the 3DS take");
    // The take must be current for GetTransformCurve to create curves in it.
    node.SetCurrentTakeNode(mTake.Buffer());
    for (int c = 0; c < 3; ++c) {
        KFCurve* curve = node.GetTransformCurve(channel, c, true);
        if (!curve) return Fail("Out of memory reading the 3DS take");
        // The key edits of each curve are bracketed by a begin and end call.
        curve->KeyModifyBegin();
        for (int k = 0; k < keys.GetCount(); ++k) {
            const Key& key = keys[k];
            KTime time;
            time.Set(FrameTicks(key.mFrame));
            const int at = curve->KeyGetCount();
            // A key at or before the last stored time is dropped, so frames 0, 10, 10, 5 keep keys
            // only at 0 and 10.
            if (at > 0 && curve->KeyGetTime(at - 1).Get() >= time.Get()) continue;
            // Keys keep the file's tension, continuity and bias as TCB keys; the value is narrowed
            // to float.
            curve->KeySetTCB(at, time, static_cast<float>(values[k][c]), key.mTension,
                             key.mContinuity, key.mBias);
        }
        curve->KeyModifyEnd();
    }
    return true;
}

}  // namespace

bool BuildScene(const Model& model, KFbxScene& scene, KStreamOptionsFbx& options, KError& error) {
    // The builder dereferences the scene's manager, so a scene without one is refused here.
    if (!scene.GetFbxSdkManager()) {
        error.SetLastError(KFbxReader::eUnidentifiedError, "The scene has no SDK manager");
        return false;
    }
    // A fresh Builder serves each call, so its indexes, budget and take name never carry over from
    // one read to the next.
    return Builder(model, scene, options, error).Run();
}

}  // namespace k3ds
