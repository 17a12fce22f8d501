#pragma once
// The COLLADA reader's shared internals: the guarded libxml2 parse, element
// and attribute access in place, number lists parsed straight from the text
// nodes (no copy, no allocation per value), the id index of a document and
// the state one read shares between its parts (nodes, geometry, materials,
// cameras and lights, skins, animation).
#include <libxml/tree.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/kerror.h"
#include "base/kgeometry.h"
#include "base/kstring.h"
#include "scene/kfbxlayerarray.h"

class KFbxCamera;
class KFbxLight;
class KFbxMaterial;
class KFbxMesh;
class KFbxNode;
class KFbxScene;
class KFbxSdkManager;
class KFbxTexture;
class KStreamOptionsFbx;

namespace kcollada {

// Documents beyond these are refused before or while parsing.
constexpr size_t kMaxDocumentBytes = size_t(1) << 30;
constexpr int kMaxElementDepth = 256;
// Node trees (instance_node included) deeper than this are refused.
constexpr int kMaxNodeDepth = 128;

// A parsed document, freed with the object. Parse refuses a document type
// declaration (so no entity is ever declared, expanded or loaded), never
// touches the network, and stops at kMaxElementDepth nested elements.
class Document {
  public:
    Document() = default;
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // False with `why` set when the bytes are not a document we accept.
    bool Parse(const void* data, size_t size, KString& why);
    const xmlNode* Root() const { return mDoc ? xmlDocGetRootElement(mDoc) : nullptr; }

  private:
    xmlDoc* mDoc = nullptr;
};

inline bool IsElement(const xmlNode* n) {
    return n && n->type == XML_ELEMENT_NODE;
}
inline bool Is(const xmlNode* n, const char* name) {
    return IsElement(n) && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}
inline const char* Name(const xmlNode* n) {
    return reinterpret_cast<const char*>(n->name);
}
// The first element child (of that name), and the next element sibling.
const xmlNode* FirstElement(const xmlNode* parent);
const xmlNode* NextElement(const xmlNode* node);
const xmlNode* Child(const xmlNode* parent, const char* name);
const xmlNode* NextNamed(const xmlNode* node, const char* name);
// Element children matching a path of names ("technique_common/accessor").
const xmlNode* Path(const xmlNode* parent, const char* path);
// An attribute's value in place; null when missing.
const char* Attr(const xmlNode* n, const char* name);
// The element's first text child in place; "" when it has none.
const char* Text(const xmlNode* n);
// An attribute parsed as a non-negative int; `fallback` when missing, -1 when
// malformed or negative.
int IntAttr(const xmlNode* n, const char* name, int fallback);
// The text as one number; fallback when missing or malformed.
double Number(const xmlNode* n, double fallback);

// Numbers separated by XML white space, read one by one from every text child
// of an element in turn.
class NumberReader {
  public:
    explicit NumberReader(const xmlNode* element);
    // False at the end or at a malformed token (then Bad() is true).
    bool Next(double& value);
    bool NextInt(int64_t& value);
    bool Bad() const { return mBad; }
    // Upper bound of the numbers left (every number takes two bytes with its
    // separator), for checking declared counts before allocating.
    size_t MaxLeft() const;

  private:
    bool Token(const char*& begin, const char*& end);
    const xmlNode* mNode;
    const char* mP = nullptr;
    bool mBad = false;
};

// Elements by their "id", sorted once for lookups of "#id" references.
class IdIndex {
  public:
    bool Build(const xmlNode* root);
    // The element `reference` names ("#id", or "id" without the hash), of the
    // given element name when one is given; null when none.
    const xmlNode* Find(const char* reference, const char* element = nullptr) const;

  private:
    struct Entry {
        std::string_view mId;
        const xmlNode* mNode;
    };
    KFbxArray<Entry> mEntries;
};

// A map from document elements to what was made of them (open addressing).
template <class T>
class ElementMap {
  public:
    T* Find(const void* key) {
        if (mSlots.IsEmpty()) return nullptr;
        for (size_t i = Hash(key);; i = (i + 1) & Mask()) {
            Slot& s = mSlots[int(i)];
            if (!s.mKey) return nullptr;
            if (s.mKey == key) return &s.mValue;
        }
    }
    bool Put(const void* key, const T& value) {
        if ((mCount + 1) * 2 > mSlots.GetCount() && !Rehash()) return false;
        for (size_t i = Hash(key);; i = (i + 1) & Mask()) {
            Slot& s = mSlots[int(i)];
            if (s.mKey && s.mKey != key) continue;
            mCount += s.mKey ? 0 : 1;
            s = {key, value};
            return true;
        }
    }

  private:
    struct Slot {
        const void* mKey;
        T mValue;
    };
    size_t Mask() const { return size_t(mSlots.GetCount()) - 1; }
    size_t Hash(const void* key) const {
        return (reinterpret_cast<uintptr_t>(key) >> 4) * 0x9E3779B97F4A7C15ull >> 7 & Mask();
    }
    bool Rehash() {
        KFbxArray<Slot> old = std::move(mSlots);
        if (!mSlots.SetCount(old.IsEmpty() ? 64 : old.GetCount() * 2, Slot{nullptr, T()}))
            return false;
        mCount = 0;
        for (const Slot& s : old)
            if (s.mKey && !Put(s.mKey, s.mValue)) return false;
        return true;
    }
    KFbxArray<Slot> mSlots;
    int mCount = 0;
};

// Nodes by a name the document uses for them (sid, id or name).
class NodeNames {
  public:
    bool Add(const char* key, KFbxNode* node);
    void Sort();
    KFbxNode* Find(std::string_view key) const;

  private:
    struct Entry {
        std::string_view mKey;
        KFbxNode* mNode;
    };
    KFbxArray<Entry> mEntries;
};

// An instance_controller met in the node tree, bound once every node exists.
struct PendingSkin {
    const xmlNode* mController;
    const xmlNode* mInstance;
    KFbxNode* mNode;
    KFbxMesh* mMesh;
};

// A source's float_array seen through its accessor: `count` items of `stride`
// values starting at `offset`.
struct Accessor {
    KFbxArray<double> mValues;
    int mCount = 0;
    int mStride = 0;
    int mOffset = 0;
    const double* Item(int i) const { return mValues.GetArray() + mOffset + size_t(i) * mStride; }
};

// The state of one read.
struct ReadContext {
    ReadContext(KFbxSdkManager& manager, KFbxScene& scene, KError& error, KString& warnings,
                const KStreamOptionsFbx& options)
        : mManager(manager), mScene(scene), mError(error), mWarnings(warnings), mOptions(options) {}

    KFbxSdkManager& mManager;
    KFbxScene& mScene;
    KError& mError;
    KString& mWarnings;
    const KStreamOptionsFbx& mOptions;
    IdIndex mIds;
    ElementMap<KFbxMaterial*> mMaterials;     // <material> -> material
    ElementMap<KFbxTexture*> mTextures;       // <material> -> its colour texture
    ElementMap<KFbxNode*> mNodes;             // <node> -> the first node made of it
    ElementMap<const xmlNode*> mNodeSources;  // KFbxNode -> its <node>
    NodeNames mNodeNames;
    KFbxArray<PendingSkin> mSkins;
    int mUpAxis = 1;  // 0 X, 1 Y, 2 Z
    double mMeter = 0.01;

    // Sets eFileCorrupted with the detail; answers false.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Adds a line to the warnings and shows it as the progress text.
    void Warn(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // False with "Operation canceled" when the progress was cancelled.
    bool Step(const char* text);
    bool OutOfMemory(const char* what) { return Fail("Out of memory reading %s", what); }
};

// Formats a line into `text` and appends it to `lines` (one line each).
void AppendLine(KString& lines, char (&text)[512], const char* format, va_list args);

// Reads <source> into an accessor, checking its count, stride and offset
// against the array; `minStride` values must fit each item.
bool ReadSource(ReadContext& c, const xmlNode* source, int minStride, Accessor& out);
// A 4x4 matrix of the document (row-major, column vectors) from 16 numbers,
// as the toolkit's row-vector matrix.
KgeMatrix44 MatrixFromColumnMajor(const double* v);

// One transformation element of a node and its numbers.
enum EStackKind { kMatrix, kTranslate, kRotate, kScale, kLookAt, kSkew };
struct StackItem {
    const xmlNode* mElement;
    int mKind;
    double mV[16];
};
// The kind of a transformation element, -1 for other elements, and how many
// numbers it has.
int StackKind(const xmlNode* e);
int StackValueCount(int kind);
// A node's transformation elements in document order (<skew> left out with a
// warning).
bool ReadStack(ReadContext& c, const xmlNode* node, KFbxArray<StackItem>& items);
// Their product, as a row-vector matrix.
KgeMatrix44 ComposeStack(const StackItem* items, int count);
// Translation, Euler XYZ rotation and scaling of a matrix; false when they do
// not give the matrix back (shear).
bool SplitTransform(const KgeMatrix44& m, KgeTVector& t, KgeTVector& r, KgeTVector& s);

// The parts of a read (kfbxreadercollada*.cpp).
bool ReadAsset(ReadContext& c, const xmlNode* root);
bool ReadVisualScene(ReadContext& c, const xmlNode* root);
bool BuildMesh(ReadContext& c, const xmlNode* geometry, const xmlNode* instance, KFbxMesh& mesh);
// The geometry a controller deforms (null, with a warning, for one we leave
// out); false with the error set for a bad reference.
bool ControllerGeometry(ReadContext& c, const xmlNode* controller, const xmlNode*& geometry);
bool ReadCamera(ReadContext& c, const xmlNode* element, KFbxCamera& camera);
// Sets the scene's ambient colour when the light is an ambient light.
bool ApplyAmbient(ReadContext& c, const xmlNode* light);
// An ambient light sets the scene's ambient colour and gives no attribute
// (`skipped`).
bool ReadLight(ReadContext& c, const xmlNode* element, KFbxLight& light, bool& skipped);
bool BindSkins(ReadContext& c);
bool ReadAnimations(ReadContext& c, const xmlNode* root, const char* takeName);
// The take name a document's animations get, and whether it has any.
bool FindTake(const xmlNode* root, KString& name);

}  // namespace kcollada
