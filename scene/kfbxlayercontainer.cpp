/*
 * Keeps the container's layers as owned pointers in one KFbxArray: CreateLayer makes each with
 * KNew, and ClearLayers (also run by the destructor) deletes each with KDelete before releasing
 * the array. Lookups by type count only layers whose element of that type is non-null, and
 * ForgetReference nulls matching material and texture slots in place.
 */
#include "scene/kfbxlayercontainer.h"

KFbxLayerContainer::~KFbxLayerContainer() {
    ClearLayers();
}

int KFbxLayerContainer::CreateLayer() {
    KFbxLayer* layer = KNew<KFbxLayer>();
    if (!layer) return -1;
    int index = mLayers.Add(layer);
    // Add answers -1 only when the array cannot grow; the layer would then leak, so it is deleted
    // here.
    if (index < 0) KDelete(layer);
    return index;
}

int KFbxLayerContainer::GetLayerCount(int type) const {
    int count = 0;
    for (const KFbxLayer* layer : mLayers)
        if (layer->GetLayerElement(type)) ++count;
    return count;
}

KFbxLayer* KFbxLayerContainer::GetLayer(int index) const {
    KFbxLayer* const* layer = mLayers.GetAt(index);
    return layer ? *layer : nullptr;
}

KFbxLayer* KFbxLayerContainer::GetLayer(int index, int type) const {
    if (index < 0) return nullptr;
    for (KFbxLayer* layer : mLayers) {
        if (!layer->GetLayerElement(type)) continue;
        // Post-decrement makes index 0 match the first typed layer; e.g. index 1 skips one typed
        // layer and answers the second.
        if (index-- == 0) return layer;
    }
    return nullptr;
}

void KFbxLayerContainer::ClearLayers() {
    for (KFbxLayer* layer : mLayers) KDelete(layer);
    mLayers.Free();
}

namespace {

template <class T>
void NullSlots(KFbxArray<T*>& values, const void* object) {
    for (int i = 0; i < values.GetCount(); ++i)
        if (static_cast<const void*>(values[i]) == object) values[i] = nullptr;
}

}  // namespace

void KFbxLayerContainer::ForgetReference(const void* object) {
    if (!object) return;
    for (KFbxLayer* layer : mLayers) {
        if (KFbxLayerElementMaterial* materials = layer->GetMaterials())
            NullSlots(materials->GetDirectArray(), object);
        if (KFbxLayerElementTexture* textures = layer->GetTextures())
            NullSlots(textures->GetDirectArray(), object);
    }
}

size_t KFbxLayerContainer::GetLayersMemoryUsage() const {
    size_t bytes = mLayers.GetMemoryUsage();
    for (const KFbxLayer* layer : mLayers) bytes += layer->GetMemoryUsage();
    return bytes;
}

KFbxLayer* KFbxLayerContainer::GetOrCreateLayer0() {
    // CreateLayer appends at the end, so on an empty list the new layer lands at index 0.
    if (mLayers.IsEmpty() && CreateLayer() < 0) return nullptr;
    return mLayers[0];
}
