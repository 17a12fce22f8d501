/*
 * Keeps a geometry's lists of materials, textures, links, deformers and shapes, with checked index
 * access that records an error code and message in mError on failure. Materials, textures and
 * shapes refuse duplicates, while links and deformers answer the existing index. Each shape is
 * paired by index with an owned name string, a property of that name and a channel in each take
 * node of the geometry's node; adding and removing keep these in step. Shape weights are read from
 * the first take node's channel curve.
 */
#include "scene/kfbxgeometry.h"

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "model/kdatatype.h"
#include "model/kproperty.h"
#include "scene/kfbxnode.h"

KCLASS_IMPLEMENT(KFbxGeometryProperties, KObject)

namespace {

// Indexed by error code; mError receives them with eERROR_COUNT as their number.
const char* const kErrorTexts[KFbxGeometry::eERROR_COUNT] = {
    "Parameter out of range.", "Parameter is NULL.",     "Material not found.",
    "Material already added.", "Texture not found.",     "Texture already added.",
    "Shape already added.",    "Shape name is invalid.", "Shape name is already used.",
    "No shape curve found.",
};

// Reads through GetAt and yields null when GetAt gives no slot for the index.
template <class T>
T* At(KFbxArray<T*>& list, int index) {
    T** item = list.GetAt(index);
    return item ? *item : nullptr;
}

// Lists `item` once; answers its index (the existing one when listed).
template <class T>
int AddOnce(KFbxArray<T*>& list, T* item) {
    // E.g. with list [a, b], AddOnce(b) answers 1 and adds nothing, and AddOnce(c) appends c and
    // answers 2.
    int index = list.Find(item);
    return index >= 0 ? index : list.Add(item);
}

}  // namespace

KFbxGeometry::KFbxGeometry(KFbxSdkManager* manager)
    : KFbxGeometryBase(manager), mError(kErrorTexts, eERROR_COUNT) {}

KFbxGeometry::~KFbxGeometry() {
    // Only the shape name strings are owned; listed materials, textures, links, deformers and
    // shapes are not deleted here.
    for (KString* name : mShapeNames) KDelete(name);
}

// Index of the entry that is `object`, or -1.
template <class T>
static int IndexOfObject(const KFbxArray<T*>& list, const void* object) {
    // Compares addresses as untyped pointers, so ForgetReference can search every list with one
    // pointer of unknown type.
    for (int i = 0; i < list.GetCount(); ++i)
        if (static_cast<const void*>(list[i]) == object) return i;
    return -1;
}

template <class T>
static void Unlist(KFbxArray<T*>& list, const void* object) {
    int index = IndexOfObject(list, object);
    // Removes the first match only; the add methods keep each list free of duplicates.
    if (index >= 0) list.RemoveAt(index);
}

void KFbxGeometry::ForgetReference(const void* object) {
    if (!object) return;
    Unlist(mMaterials, object);
    Unlist(mTextures, object);
    Unlist(mLinks, object);
    Unlist(mDeformers, object);
    int shape = IndexOfObject(mShapes, object);
    // A shape goes through RemoveShape, so its name, property and take-node channels leave with
    // it.
    if (shape >= 0) RemoveShape(shape);
    KFbxGeometryBase::ForgetReference(object);
}

bool KFbxGeometry::CheckIndex(int index, int count) {
    if (index >= 0 && index < count) return true;
    // E.g. index 3 with count 3 reports "Index 3 outside 0..2"; with an empty list the range reads
    // 0..-1.
    mError.SetLastError(eINDEX_OUT_OF_RANGE, "Index %d outside 0..%d", index, count - 1);
    return false;
}

// Materials and textures -------------------------------------------------------

int KFbxGeometry::AddMaterial(KFbxMaterial* material) {
    if (!material) {
        mError.SetLastError(eNULL_PARAMETER, "Null material");
        return -1;
    }
    // A duplicate is an error here, while AddLink and AddDeformer answer the existing index
    // instead.
    if (mMaterials.Find(material) >= 0) {
        mError.SetLastError(eMATERIAL_ALREADY_ADDED, "Material listed twice");
        return -1;
    }
    return mMaterials.Add(material);
}

bool KFbxGeometry::RemoveMaterial(KFbxMaterial* material) {
    if (!material) {
        mError.SetLastError(eNULL_PARAMETER, "Null material");
        return false;
    }
    int index = mMaterials.Find(material);
    if (index < 0) {
        mError.SetLastError(eMATERIAL_NOT_FOUND, "Material not listed");
        return false;
    }
    mMaterials.RemoveAt(index);
    return true;
}

KFbxMaterial* KFbxGeometry::GetMaterial(int index) {
    return CheckIndex(index, mMaterials.GetCount()) ? mMaterials[index] : nullptr;
}

int KFbxGeometry::GetMaterialIndex(const KFbxMaterial* material) const {
    // The cast only lets the pointer be searched for; the list is not changed. A negative result
    // means not listed.
    return mMaterials.Find(const_cast<KFbxMaterial*>(material));
}

int KFbxGeometry::AddTexture(KFbxTexture* texture) {
    if (!texture) {
        mError.SetLastError(eNULL_PARAMETER, "Null texture");
        return -1;
    }
    if (mTextures.Find(texture) >= 0) {
        mError.SetLastError(eTEXTURE_ALREADY_ADDED, "Texture listed twice");
        return -1;
    }
    return mTextures.Add(texture);
}

bool KFbxGeometry::RemoveTexture(KFbxTexture* texture) {
    if (!texture) {
        mError.SetLastError(eNULL_PARAMETER, "Null texture");
        return false;
    }
    int index = mTextures.Find(texture);
    if (index < 0) {
        mError.SetLastError(eTEXTURE_NOT_FOUND, "Texture not listed");
        return false;
    }
    mTextures.RemoveAt(index);
    return true;
}

KFbxTexture* KFbxGeometry::GetTexture(int index) {
    return CheckIndex(index, mTextures.GetCount()) ? mTextures[index] : nullptr;
}

int KFbxGeometry::GetTextureIndex(const KFbxTexture* texture) const {
    return mTextures.Find(const_cast<KFbxTexture*>(texture));
}

// Links and deformers ----------------------------------------------------------

int KFbxGeometry::AddLink(KFbxLink* link) {
    if (!link) {
        mError.SetLastError(eNULL_PARAMETER, "Null link");
        return -1;
    }
    return AddOnce(mLinks, link);
}

KFbxLink* KFbxGeometry::RemoveLink(int index) {
    if (!CheckIndex(index, mLinks.GetCount())) return nullptr;
    KFbxLink* link = mLinks[index];
    // Later links shift down by one; the link is handed back, not deleted.
    mLinks.RemoveAt(index);
    return link;
}

KFbxLink* KFbxGeometry::GetLink(int index) {
    return CheckIndex(index, mLinks.GetCount()) ? At(mLinks, index) : nullptr;
}

int KFbxGeometry::AddDeformer(KFbxDeformer* deformer) {
    if (!deformer) {
        mError.SetLastError(eNULL_PARAMETER, "Null deformer");
        return -1;
    }
    return AddOnce(mDeformers, deformer);
}

KFbxDeformer* KFbxGeometry::RemoveDeformer(int index) {
    if (!CheckIndex(index, mDeformers.GetCount())) return nullptr;
    KFbxDeformer* deformer = mDeformers[index];
    mDeformers.RemoveAt(index);
    return deformer;
}

KFbxDeformer* KFbxGeometry::GetDeformer(int index) {
    return CheckIndex(index, mDeformers.GetCount()) ? At(mDeformers, index) : nullptr;
}

// Shapes -----------------------------------------------------------------------

int KFbxGeometry::FindShapeName(const char* name) const {
    // Linear search over the owned names; -1 when no name matches.
    for (int i = 0; i < mShapeNames.GetCount(); ++i)
        if (*mShapeNames[i] == name) return i;
    return -1;
}

int KFbxGeometry::AddShape(KFbxShape* shape, const char* name) {
    // Checks run in order: null shape, shape already listed, null or empty name, name already
    // taken; each sets its own error.
    if (!shape) {
        mError.SetLastError(eNULL_PARAMETER, "Null shape");
        return -1;
    }
    if (mShapes.Find(shape) >= 0) {
        mError.SetLastError(eSHAPE_ALREADY_ADDED, "Shape listed twice");
        return -1;
    }
    if (!name || !*name) {
        mError.SetLastError(eSHAPE_INVALID_NAME, "Empty shape name");
        return -1;
    }
    if (FindShapeName(name) >= 0) {
        mError.SetLastError(eSHAPE_NAME_CLASH, "Shape name %s used twice", name);
        return -1;
    }
    KString* copy = KNew<KString>(name);
    KProperty* property =
        copy ? mProperties.CreateProperty(name, KDataTypeShape::Get(), 0, ePropertyAnimatable)
             : nullptr;
    int index = -1;
    // Room for the shape is reserved before the name is added, so the shape Add that follows has
    // room and both arrays stay aligned by index.
    if (property && mShapes.MakeRoom(1) && mShapeNames.Add(copy) >= 0) {
        index = mShapes.Add(shape);
        if (AddShapeChannels(index)) return index;
        // RemoveShape undoes the name, the property and any channels already added to earlier take
        // nodes.
        RemoveShape(index);
        return -1;
    }
    // Failure before anything was listed: drop the property and the name copy, where they were
    // made.
    if (property) mProperties.RemoveProperty(property);
    KDelete(copy);
    return -1;
}

KFbxShape* KFbxGeometry::RemoveShape(int index) {
    if (!CheckIndex(index, mShapes.GetCount())) return nullptr;
    // Channels go first: their name is built from mShapeNames[index], which is deleted below.
    RemoveShapeChannels(index);
    if (KProperty* property = mProperties.FindProperty(*mShapeNames[index]))
        mProperties.RemoveProperty(property);
    KFbxShape* shape = mShapes[index];
    KDelete(mShapeNames[index]);
    mShapeNames.RemoveAt(index);
    // Both arrays lose the same index, keeping later shapes paired with their names; the shape
    // itself is returned, not deleted.
    mShapes.RemoveAt(index);
    return shape;
}

KFbxShape* KFbxGeometry::GetShape(int index) {
    return CheckIndex(index, mShapes.GetCount()) ? At(mShapes, index) : nullptr;
}

const char* KFbxGeometry::GetShapeName(int index) {
    // An out-of-range index gives an empty string along with the recorded error.
    return CheckIndex(index, mShapeNames.GetCount()) ? mShapeNames[index]->Buffer() : "";
}

KString KFbxGeometry::GetShapeChannelName(int index) const {
    if (index < 0 || index >= mShapeNames.GetCount()) return KString();
    // E.g. shape "Smile" gives "Smile" followed by kShapeChannelSuffix; a bad index gives an empty
    // KString and records no error.
    return *mShapeNames[index] + kShapeChannelSuffix;
}

bool KFbxGeometry::CreateTakeNodeChannels(KFCurveNode* takeRoot) {
    if (!takeRoot) return false;
    for (int i = 0; i < mShapes.GetCount(); ++i) {
        // One channel per shape, with default 0.0; the first failure stops the loop and leaves the
        // earlier channels in place.
        KFCurveNode* channel = KFbxAddChannel(takeRoot, GetShapeChannelName(i), 0.0);
        if (!channel) return false;
        channel->SetDataType(KDataTypeShape::Get());
    }
    return true;
}

bool KFbxGeometry::AddShapeChannels(int index) {
    KFbxNode* node = GetNode();
    // Without a node there are no take nodes to fill, so this counts as success.
    if (!node) return true;
    KString name = GetShapeChannelName(index);
    for (int i = 0; i < node->GetTakeNodeCount(); ++i) {
        KFCurveNode* root = node->GetTakeNode(i)->GetKFCurveNode();
        KFCurveNode* channel = root ? KFbxAddChannel(root, name, 0.0) : nullptr;
        // A take node without a curve-node root also fails, which makes AddShape undo the shape.
        if (!channel) return false;
        channel->SetDataType(KDataTypeShape::Get());
    }
    return true;
}

void KFbxGeometry::RemoveShapeChannels(int index) {
    KFbxNode* node = GetNode();
    if (!node) return;
    KString name = GetShapeChannelName(index);
    for (int i = 0; i < node->GetTakeNodeCount(); ++i) {
        KFCurveNode* root = node->GetTakeNode(i)->GetKFCurveNode();
        int child = root ? root->Find(name) : -1;
        if (child >= 0) root->Delete(child);
    }
}

KFCurveNode* KFbxGeometry::DefaultShapeChannel(int index) {
    if (!CheckIndex(index, mShapes.GetCount())) return nullptr;
    KFbxNode* node = GetNode();
    // Only the first take node is consulted; a node with no take nodes leaves everything null.
    KFbxTakeNode* take = node && node->GetTakeNodeCount() > 0 ? node->GetTakeNode(0) : nullptr;
    KFCurveNode* root = take ? take->GetKFCurveNode() : nullptr;
    KFCurveNode* channel = root ? root->FindChild(GetShapeChannelName(index)) : nullptr;
    // A channel without a curve fails too, since both callers go through its curve.
    if (!channel || !channel->GetCurve()) {
        mError.SetLastError(eSHAPE_NO_CURVE_FOUND, "No channel for shape %d", index);
        return nullptr;
    }
    return channel;
}

double KFbxGeometry::GetShapeChannel(int index) {
    KFCurveNode* channel = DefaultShapeChannel(index);
    // 0.0 is also the answer on failure; the last error tells the two apart.
    return channel ? channel->GetCurve()->GetDefaultValue() : 0.0;
}

bool KFbxGeometry::SetShapeChannel(int index, double value) {
    KFCurveNode* channel = DefaultShapeChannel(index);
    if (!channel) return false;
    // The curve keeps a float, so the default is narrowed, while the property below gets the full
    // double.
    channel->GetCurve()->SetDefaultValue(static_cast<float>(value));
    if (KProperty* property = mProperties.FindProperty(*mShapeNames[index]))
        property->SetValueFromDouble(value);
    return true;
}
