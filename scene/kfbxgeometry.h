#pragma once
// KFbxGeometry: control points and layers plus the objects a geometry refers
// to: its materials and textures (what material and texture layer elements
// with reference mode 1 number), its skin links and deformers, and its shapes
// (morph targets), each shape with a unique name.
//
// The geometry refers to these objects without owning them: they belong to
// the SDK manager, which takes a destroyed one out of every geometry's lists
// (ForgetReference) before deleting it.
//
// Each shape has an animatable "Shape"-typed property named after it in the
// geometry's properties object, and a one-curve channel (its weight, default
// 0) in every take node of the geometry's node, named after the shape with
// " (Shape)" appended so that a shape can never take the name of one of the
// node's own channels ("Transform", "Visibility", ...).
#include "base/kerror.h"
#include "base/kexport.h"
#include "base/kstring.h"
#include "model/kobject.h"
#include "scene/kfbxgeometrybase.h"

class KFbxDeformer;
class KFbxLink;
class KFbxMaterial;
class KFbxShape;
class KFbxTexture;
class KFCurveNode;

// The geometry's properties object: no declared properties; shapes add theirs.
class NVX_API KFbxGeometryProperties : public KObject {
    KCLASS_DECLARE(KFbxGeometryProperties)

  public:
    KFbxGeometryProperties() = default;
};

class NVX_API KFbxGeometry : public KFbxGeometryBase {
  public:
    // Error codes of GetError(), in table order.
    enum EError {
        eINDEX_OUT_OF_RANGE,      // "Parameter out of range."
        eNULL_PARAMETER,          // "Parameter is NULL."
        eMATERIAL_NOT_FOUND,      // "Material not found."
        eMATERIAL_ALREADY_ADDED,  // "Material already added."
        eTEXTURE_NOT_FOUND,       // "Texture not found."
        eTEXTURE_ALREADY_ADDED,   // "Texture already added."
        eSHAPE_ALREADY_ADDED,     // "Shape already added."
        eSHAPE_INVALID_NAME,      // "Shape name is invalid."
        eSHAPE_NAME_CLASH,        // "Shape name is already used."
        eSHAPE_NO_CURVE_FOUND,    // "No shape curve found."
        eERROR_COUNT
    };

    // The suffix of shape channel names.
    static constexpr const char* kShapeChannelSuffix = " (Shape)";

    explicit KFbxGeometry(KFbxSdkManager* manager);
    ~KFbxGeometry() override;

    KError& GetError() { return mError; }
    KObject* GetProperties() override { return &mProperties; }
    // Adds a channel for every shape under a take node's root.
    bool CreateTakeNodeChannels(KFCurveNode* takeRoot) override;
    // Unlists `object` from the material, texture, link, deformer and shape
    // lists (a shape with its name, property and channels), then empties its
    // slots in the layers. Later entries move down by one, as with Remove.
    void ForgetReference(const void* object) override;

    // Materials. Add answers the new index, or -1: null (eNULL_PARAMETER),
    // already listed (eMATERIAL_ALREADY_ADDED) or out of memory. Remove
    // answers false with eNULL_PARAMETER or eMATERIAL_NOT_FOUND. Get answers
    // null with eINDEX_OUT_OF_RANGE outside 0..count-1.
    int AddMaterial(KFbxMaterial* material);
    bool RemoveMaterial(KFbxMaterial* material);
    int GetMaterialCount() const { return mMaterials.GetCount(); }
    KFbxMaterial* GetMaterial(int index);
    // -1 when not listed.
    int GetMaterialIndex(const KFbxMaterial* material) const;

    // Textures, as materials with eTEXTURE_NOT_FOUND and eTEXTURE_ALREADY_ADDED.
    int AddTexture(KFbxTexture* texture);
    bool RemoveTexture(KFbxTexture* texture);
    int GetTextureCount() const { return mTextures.GetCount(); }
    KFbxTexture* GetTexture(int index);
    int GetTextureIndex(const KFbxTexture* texture) const;

    // Skin links. Adding null fails with eNULL_PARAMETER; adding a listed
    // link answers its index without listing it twice. Remove by index
    // answers the link, or null with eINDEX_OUT_OF_RANGE.
    int AddLink(KFbxLink* link);
    KFbxLink* RemoveLink(int index);
    int GetLinkCount() const { return mLinks.GetCount(); }
    KFbxLink* GetLink(int index);

    // Deformers, as links.
    int AddDeformer(KFbxDeformer* deformer);
    KFbxDeformer* RemoveDeformer(int index);
    int GetDeformerCount() const { return mDeformers.GetCount(); }
    KFbxDeformer* GetDeformer(int index);

    // Shapes. AddShape refuses a null shape (eNULL_PARAMETER), a shape already
    // listed (eSHAPE_ALREADY_ADDED), a null or empty name (eSHAPE_INVALID_NAME)
    // and a name already used (eSHAPE_NAME_CLASH), answering -1; otherwise it
    // lists the shape and its name, adds the shape's property and its channel
    // in every take node of the geometry's node, and answers its index.
    int AddShape(KFbxShape* shape, const char* name);
    // Unlists a shape with its name, property and channels; answers it, or
    // null with eINDEX_OUT_OF_RANGE.
    KFbxShape* RemoveShape(int index);
    int GetShapeCount() const { return mShapes.GetCount(); }
    KFbxShape* GetShape(int index);
    // "" with eINDEX_OUT_OF_RANGE outside 0..count-1.
    const char* GetShapeName(int index);
    // The name of the shape's channel in take nodes ("" out of range).
    KString GetShapeChannelName(int index) const;
    // The weight of shape `index` in the default take node of the geometry's
    // node (the default value of its channel). 0 with eINDEX_OUT_OF_RANGE, or
    // with eSHAPE_NO_CURVE_FOUND when the geometry has no node or the channel
    // is missing.
    double GetShapeChannel(int index);
    // Sets that default value and the shape's property; false with the same
    // errors.
    bool SetShapeChannel(int index, double value);

  private:
    // Index check that sets eINDEX_OUT_OF_RANGE.
    bool CheckIndex(int index, int count);
    int FindShapeName(const char* name) const;
    KFCurveNode* DefaultShapeChannel(int index);
    bool AddShapeChannels(int index);
    void RemoveShapeChannels(int index);

    KError mError;
    KFbxGeometryProperties mProperties;
    KFbxArray<KFbxMaterial*> mMaterials;
    KFbxArray<KFbxTexture*> mTextures;
    KFbxArray<KFbxLink*> mLinks;
    KFbxArray<KFbxDeformer*> mDeformers;
    KFbxArray<KFbxShape*> mShapes;
    KFbxArray<KString*> mShapeNames;  // owned, one per shape
};
