#include "scene/kfbxlayercontainer.h"

KFbxLayerContainer::~KFbxLayerContainer() {
    ClearLayers();
}

int KFbxLayerContainer::CreateLayer() {
    KFbxLayer* layer = KNew<KFbxLayer>();
    if (!layer) return -1;
    int index = mLayers.Add(layer);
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
        if (index-- == 0) return layer;
    }
    return nullptr;
}

void KFbxLayerContainer::ClearLayers() {
    for (KFbxLayer* layer : mLayers) KDelete(layer);
    mLayers.Free();
}

size_t KFbxLayerContainer::GetLayersMemoryUsage() const {
    size_t bytes = mLayers.GetMemoryUsage();
    for (const KFbxLayer* layer : mLayers) bytes += layer->GetMemoryUsage();
    return bytes;
}

KFbxLayer* KFbxLayerContainer::GetOrCreateLayer0() {
    if (mLayers.IsEmpty() && CreateLayer() < 0) return nullptr;
    return mLayers[0];
}
