#pragma once
// Layers of a geometry. A layer has six element slots (normals, materials,
// textures, polygon groups, UVs, vertex colours), each empty or holding one
// element that the layer owns. An element says what its values attach to (the
// mapping mode) and how they are looked up (the reference mode), and holds a
// direct array of values and an index array.
//
// Mapping modes:  0 nothing mapped, 1 one value per control point, 2 one per
//                 polygon corner (in polygon order), 3 one per polygon, 4 one
//                 for the whole geometry.
// Reference modes: 0 the n-th mapped item uses direct value n; 1 it uses index
//                 n, which is itself the value (materials and textures by
//                 their number in the geometry's lists); 2 it uses direct
//                 value index[n].
// Modes are stored as read (any 32-bit value); the names used in files map
// values outside the tables to "NoMappingInformation" and "Direct".
// KFbxResolveCorners (kfbxlayerelementresolve.h) turns an element into one
// value per polygon corner.
#include <cstdint>

#include "base/kexport.h"
#include "base/kgeometry.h"
#include "base/kstring.h"
#include "scene/kfbxlayerarray.h"

class KFbxMaterial;
class KFbxTexture;

// Two doubles per UV value.
struct NVX_API KFbxVector2 {
    double mData[2] = {0.0, 0.0};

    KFbxVector2() = default;
    KFbxVector2(double u, double v) : mData{u, v} {}
    double& operator[](int i) { return mData[i]; }
    const double& operator[](int i) const { return mData[i]; }
    bool operator==(const KFbxVector2&) const = default;
};

class NVX_API KFbxLayerElement {
  public:
    // The element types; the numbers are the slot numbers of a layer.
    enum EType {
        eUNDEFINED = 0,
        eNORMAL = 1,
        eMATERIAL = 2,
        eTEXTURE = 3,
        ePOLYGON_GROUP = 4,
        eUV = 5,
        eVERTEX_COLOR = 6,
        eTYPE_COUNT = 7
    };
    enum EMappingMode : int32_t {
        eNONE = 0,
        eBY_CONTROL_POINT = 1,
        eBY_POLYGON_VERTEX = 2,
        eBY_POLYGON = 3,
        eALL_SAME = 4
    };
    enum EReferenceMode : int32_t { eDIRECT = 0, eINDEX = 1, eINDEX_TO_DIRECT = 2 };

    // "LayerElementNormal", "LayerElementMaterial", "LayerElementTexture",
    // "LayerElementPolygonGroup", "LayerElementUV", "LayerElementColor";
    // "" for any other type.
    static const char* GetTypeFileName(int type);
    // The type of a file name (exact comparison); eUNDEFINED when unknown.
    static EType GetTypeFromFileName(const char* name);
    // "NoMappingInformation", "ByVertice", "ByPolygonVertex", "ByPolygon",
    // "AllSame"; values outside 0..4 give "NoMappingInformation".
    static const char* GetMappingModeName(int mode);
    // Exact comparison; an unknown name gives eNONE.
    static int GetMappingModeFromName(const char* name);
    // "Direct", "Index", "IndexToDirect"; values outside 0..2 give "Direct".
    static const char* GetReferenceModeName(int mode);
    // Exact comparison; an unknown name gives eDIRECT.
    static int GetReferenceModeFromName(const char* name);

    virtual ~KFbxLayerElement() = default;
    KFbxLayerElement(const KFbxLayerElement&) = delete;
    KFbxLayerElement& operator=(const KFbxLayerElement&) = delete;

    virtual EType GetType() const = 0;
    // Number of direct values; 0 for elements without a direct array.
    virtual int GetDirectCount() const { return 0; }
    // Empties the direct array (buffer kept).
    virtual void ClearDirect() {}
    // Bytes held by the element's arrays (capacity, not count).
    virtual size_t GetMemoryUsage() const { return mIndices.GetMemoryUsage(); }

    int GetMappingMode() const { return mMappingMode; }
    void SetMappingMode(int mode) { mMappingMode = mode; }
    int GetReferenceMode() const { return mReferenceMode; }
    void SetReferenceMode(int mode) { mReferenceMode = mode; }
    const char* GetName() const { return mName.Buffer(); }
    void SetName(const char* name) { mName = name ? name : ""; }

    KFbxArray<int>& GetIndexArray() { return mIndices; }
    const KFbxArray<int>& GetIndexArray() const { return mIndices; }

  protected:
    explicit KFbxLayerElement(int referenceMode = eDIRECT) : mReferenceMode(referenceMode) {}

  private:
    int32_t mMappingMode = eNONE;
    int32_t mReferenceMode;
    KString mName;
    KFbxArray<int> mIndices;
};

// An element with a direct array of T.
template <class T>
class KFbxLayerElementTemplate : public KFbxLayerElement {
  public:
    using ValueType = T;

    int GetDirectCount() const override { return mDirect.GetCount(); }
    void ClearDirect() override { mDirect.Clear(); }
    size_t GetMemoryUsage() const override {
        return KFbxLayerElement::GetMemoryUsage() + mDirect.GetMemoryUsage();
    }
    KFbxArray<T>& GetDirectArray() { return mDirect; }
    const KFbxArray<T>& GetDirectArray() const { return mDirect; }

  protected:
    explicit KFbxLayerElementTemplate(int referenceMode = eDIRECT)
        : KFbxLayerElement(referenceMode) {}

  private:
    KFbxArray<T> mDirect;
};

// Normals: four doubles per value.
class NVX_API KFbxLayerElementNormal final : public KFbxLayerElementTemplate<KgeTVector> {
  public:
    KFbxLayerElementNormal() = default;
    static constexpr EType kType = eNORMAL;
    EType GetType() const override { return kType; }
};

// Materials: direct values are material pointers (not owned).
class NVX_API KFbxLayerElementMaterial final : public KFbxLayerElementTemplate<KFbxMaterial*> {
  public:
    KFbxLayerElementMaterial() = default;
    static constexpr EType kType = eMATERIAL;
    EType GetType() const override { return kType; }
};

// Textures: direct values are texture pointers (not owned); made with
// reference mode 2 (index to direct), blend mode 0 and alpha 1.0.
class NVX_API KFbxLayerElementTexture final : public KFbxLayerElementTemplate<KFbxTexture*> {
  public:
    KFbxLayerElementTexture() : KFbxLayerElementTemplate(eINDEX_TO_DIRECT) {}
    static constexpr EType kType = eTEXTURE;
    EType GetType() const override { return kType; }

    int GetBlendMode() const { return mBlendMode; }
    void SetBlendMode(int mode) { mBlendMode = mode; }
    double GetAlpha() const { return mAlpha; }
    void SetAlpha(double alpha) { mAlpha = alpha; }

  private:
    int32_t mBlendMode = 0;
    double mAlpha = 1.0;
};

// Polygon groups: indices only.
class NVX_API KFbxLayerElementPolygonGroup final : public KFbxLayerElement {
  public:
    KFbxLayerElementPolygonGroup() = default;
    static constexpr EType kType = ePOLYGON_GROUP;
    EType GetType() const override { return kType; }
};

// Texture coordinates: two doubles per value.
class NVX_API KFbxLayerElementUV final : public KFbxLayerElementTemplate<KFbxVector2> {
  public:
    KFbxLayerElementUV() = default;
    static constexpr EType kType = eUV;
    EType GetType() const override { return kType; }
};

// Vertex colours: RGBA, four doubles per value.
class NVX_API KFbxLayerElementVertexColor final : public KFbxLayerElementTemplate<KgeRGBAVector> {
  public:
    KFbxLayerElementVertexColor() = default;
    static constexpr EType kType = eVERTEX_COLOR;
    EType GetType() const override { return kType; }
};

class NVX_API KFbxLayer {
  public:
    KFbxLayer() = default;
    KFbxLayer(const KFbxLayer&) = delete;
    KFbxLayer& operator=(const KFbxLayer&) = delete;

    // The element of a type (1..6), or null (also for any other type).
    KFbxLayerElement* GetLayerElement(int type) const;
    // The element of that type, made (empty, mapping 0) when missing. Null for
    // a type outside 1..6 or when memory runs out.
    KFbxLayerElement* CreateLayerElement(int type);
    // Takes ownership of `element` (null empties the slot); the element it
    // replaces is destroyed. An element whose type is not `type` is refused
    // and stays the caller's (answer false).
    bool SetLayerElement(KFbxLayerElement* element, int type);

    // Typed access to the six slots: Get answers null when the slot is empty;
    // Create makes the element when missing (null when memory runs out); Set
    // takes ownership as SetLayerElement does.
    KFbxLayerElementNormal* GetNormals() const { return Get<KFbxLayerElementNormal>(); }
    KFbxLayerElementNormal* CreateNormals() { return Create<KFbxLayerElementNormal>(); }
    void SetNormals(KFbxLayerElementNormal* e) { SetLayerElement(e, KFbxLayerElement::eNORMAL); }
    KFbxLayerElementMaterial* GetMaterials() const { return Get<KFbxLayerElementMaterial>(); }
    KFbxLayerElementMaterial* CreateMaterials() { return Create<KFbxLayerElementMaterial>(); }
    void SetMaterials(KFbxLayerElementMaterial* e) {
        SetLayerElement(e, KFbxLayerElement::eMATERIAL);
    }
    KFbxLayerElementTexture* GetTextures() const { return Get<KFbxLayerElementTexture>(); }
    KFbxLayerElementTexture* CreateTextures() { return Create<KFbxLayerElementTexture>(); }
    void SetTextures(KFbxLayerElementTexture* e) { SetLayerElement(e, KFbxLayerElement::eTEXTURE); }
    KFbxLayerElementPolygonGroup* GetPolygonGroups() const {
        return Get<KFbxLayerElementPolygonGroup>();
    }
    KFbxLayerElementPolygonGroup* CreatePolygonGroups() {
        return Create<KFbxLayerElementPolygonGroup>();
    }
    void SetPolygonGroups(KFbxLayerElementPolygonGroup* e) {
        SetLayerElement(e, KFbxLayerElement::ePOLYGON_GROUP);
    }
    KFbxLayerElementUV* GetUVs() const { return Get<KFbxLayerElementUV>(); }
    KFbxLayerElementUV* CreateUVs() { return Create<KFbxLayerElementUV>(); }
    void SetUVs(KFbxLayerElementUV* e) { SetLayerElement(e, KFbxLayerElement::eUV); }
    KFbxLayerElementVertexColor* GetVertexColors() const {
        return Get<KFbxLayerElementVertexColor>();
    }
    KFbxLayerElementVertexColor* CreateVertexColors() {
        return Create<KFbxLayerElementVertexColor>();
    }
    void SetVertexColors(KFbxLayerElementVertexColor* e) {
        SetLayerElement(e, KFbxLayerElement::eVERTEX_COLOR);
    }

    // Bytes held by the layer's elements.
    size_t GetMemoryUsage() const;

  private:
    template <class E>
    E* Get() const {
        return static_cast<E*>(GetLayerElement(E::kType));
    }
    template <class E>
    E* Create() {
        return static_cast<E*>(CreateLayerElement(E::kType));
    }

    KFbxOwned<KFbxLayerElement> mElements[KFbxLayerElement::eTYPE_COUNT];
};
