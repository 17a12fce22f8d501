#pragma once
// KFbxLayerContainer: a node attribute holding an ordered list of owned
// layers. Layer 0 is the one the geometry and mesh convenience operations
// use; they create it when it does not exist.
#include "base/kexport.h"
#include "scene/kfbxlayer.h"
#include "scene/kfbxnodeattribute.h"

class NVX_API KFbxLayerContainer : public KFbxNodeAttribute {
  public:
    explicit KFbxLayerContainer(KFbxSdkManager* manager) : KFbxNodeAttribute(manager) {}
    ~KFbxLayerContainer() override;

    // Appends an empty layer; answers its index, or -1 when memory runs out.
    int CreateLayer();
    int GetLayerCount() const { return mLayers.GetCount(); }
    // The number of layers that have an element of that type.
    int GetLayerCount(int type) const;
    // Null outside 0..count-1.
    KFbxLayer* GetLayer(int index) const;
    // The index-th layer (from 0) among those having an element of that type,
    // or null.
    KFbxLayer* GetLayer(int index, int type) const;
    // Destroys every layer.
    void ClearLayers();
    // Empties (sets to null) the slots of the material and texture elements'
    // direct arrays that hold `object`; the slots stay so that the indices
    // into the arrays keep their meaning.
    void ForgetReference(const void* object) override;

    // Bytes held by the layers and their elements.
    size_t GetLayersMemoryUsage() const;

  protected:
    // Layer 0, created when there is none; null when memory runs out.
    KFbxLayer* GetOrCreateLayer0();

  private:
    KFbxArray<KFbxLayer*> mLayers;
};
