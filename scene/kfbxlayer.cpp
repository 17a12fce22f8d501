/*
 * Maps layer element types, mapping modes and reference modes to and from their file names by
 * table lookup. It also manages a layer's six owned element slots, indexed by EType, so slot 0
 * (eUNDEFINED) is never used.
 */
#include "scene/kfbxlayer.h"

#include <cstring>

namespace {

// Indexed by EType; entry 0 stands for eUNDEFINED and is never returned for a valid type.
const char* const kTypeFileNames[KFbxLayerElement::eTYPE_COUNT] = {
    "",
    "LayerElementNormal",
    "LayerElementMaterial",
    "LayerElementTexture",
    "LayerElementPolygonGroup",
    "LayerElementUV",
    "LayerElementColor",
};
const char* const kMappingNames[] = {"NoMappingInformation", "ByVertice", "ByPolygonVertex",
                                     "ByPolygon", "AllSame"};
const char* const kReferenceNames[] = {"Direct", "Index", "IndexToDirect"};

// N comes from the array's size, so each table is searched in full; a null or unmatched name gives
// the fallback.
template <int N>
int FindName(const char* const (&names)[N], const char* name, int fallback) {
    if (!name) return fallback;
    for (int i = 0; i < N; ++i)
        if (std::strcmp(names[i], name) == 0) return i;
    return fallback;
}

bool IsElementType(int type) {
    // Only 1..6 are slot types; 0 and eTYPE_COUNT are excluded.
    return type > KFbxLayerElement::eUNDEFINED && type < KFbxLayerElement::eTYPE_COUNT;
}

KFbxLayerElement* NewElement(int type) {
    switch (type) {
        case KFbxLayerElement::eNORMAL:
            return KNew<KFbxLayerElementNormal>();
        case KFbxLayerElement::eMATERIAL:
            return KNew<KFbxLayerElementMaterial>();
        case KFbxLayerElement::eTEXTURE:
            return KNew<KFbxLayerElementTexture>();
        case KFbxLayerElement::ePOLYGON_GROUP:
            return KNew<KFbxLayerElementPolygonGroup>();
        case KFbxLayerElement::eUV:
            return KNew<KFbxLayerElementUV>();
        case KFbxLayerElement::eVERTEX_COLOR:
            return KNew<KFbxLayerElementVertexColor>();
        default:
            return nullptr;
    }
}

}  // namespace

const char* KFbxLayerElement::GetTypeFileName(int type) {
    return IsElementType(type) ? kTypeFileNames[type] : "";
}

KFbxLayerElement::EType KFbxLayerElement::GetTypeFromFileName(const char* name) {
    // Null or empty names answer eUNDEFINED without searching.
    if (!name || !*name) return eUNDEFINED;
    return static_cast<EType>(FindName(kTypeFileNames, name, eUNDEFINED));
}

const char* KFbxLayerElement::GetMappingModeName(int mode) {
    // An out-of-range mode, for example 9, reads as "NoMappingInformation", the same name eNONE
    // gives.
    return mode >= eNONE && mode <= eALL_SAME ? kMappingNames[mode] : kMappingNames[eNONE];
}

int KFbxLayerElement::GetMappingModeFromName(const char* name) {
    // For example, "ByPolygon" gives 3.
    return FindName(kMappingNames, name, eNONE);
}

const char* KFbxLayerElement::GetReferenceModeName(int mode) {
    return mode >= eDIRECT && mode <= eINDEX_TO_DIRECT ? kReferenceNames[mode]
                                                       : kReferenceNames[eDIRECT];
}

int KFbxLayerElement::GetReferenceModeFromName(const char* name) {
    return FindName(kReferenceNames, name, eDIRECT);
}

KFbxLayerElement* KFbxLayer::GetLayerElement(int type) const {
    return IsElementType(type) ? mElements[type].get() : nullptr;
}

KFbxLayerElement* KFbxLayer::CreateLayerElement(int type) {
    if (!IsElementType(type)) return nullptr;
    // An existing element is kept with its data. A failed allocation leaves the slot empty and
    // returns null.
    if (!mElements[type]) mElements[type].reset(NewElement(type));
    return mElements[type].get();
}

bool KFbxLayer::SetLayerElement(KFbxLayerElement* element, int type) {
    // Null is accepted for any valid type and empties the slot; a non-null element must match the
    // slot's type.
    if (!IsElementType(type) || (element && element->GetType() != type)) return false;
    // The comparison keeps reset from being handed the pointer the slot already owns.
    if (mElements[type].get() != element) mElements[type].reset(element);
    return true;
}

size_t KFbxLayer::GetMemoryUsage() const {
    size_t bytes = sizeof(KFbxLayer);
    // Empty slots add nothing beyond the layer's own size.
    for (const auto& element : mElements)
        if (element) bytes += element->GetMemoryUsage();
    return bytes;
}
