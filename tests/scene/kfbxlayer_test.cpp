/*
 * Tests the layer-element tables that map types, mapping modes and reference modes to and from
 * their file names, the per-type element slots of a layer, lookup of layers by the element types
 * they hold, and KFbxArray growth, shrinking and refusal under an AllocProbe.
 */
#include "scene/kfbxlayer.h"

#include <gtest/gtest.h>

#include "scene/kfbxmesh.h"
#include "tests/base/alloc_probe.h"

namespace {

using E = KFbxLayerElement;

TEST(KFbxLayerElement, FileNamesOfTypesAndModes) {
    const char* const types[] = {"",
                                 "LayerElementNormal",
                                 "LayerElementMaterial",
                                 "LayerElementTexture",
                                 "LayerElementPolygonGroup",
                                 "LayerElementUV",
                                 "LayerElementColor"};
    // Index 0 is the undefined type: its name is empty, and it is not looked up by name.
    for (int t = 0; t < 7; ++t) {
        EXPECT_STREQ(E::GetTypeFileName(t), types[t]);
        if (t > 0) {
            EXPECT_EQ(E::GetTypeFromFileName(types[t]), t);
        }
    }
    // A type past the table also gets an empty name.
    EXPECT_STREQ(E::GetTypeFileName(7), "");
    // Matching is exact, so the plural form is unknown.
    EXPECT_EQ(E::GetTypeFromFileName("LayerElementNormals"), E::eUNDEFINED);
    EXPECT_EQ(E::GetTypeFromFileName(""), E::eUNDEFINED);
    EXPECT_EQ(E::GetTypeFromFileName(nullptr), E::eUNDEFINED);

    struct Mode {
        int value;
        const char* name;
    };
    const Mode mappings[] = {{0, "NoMappingInformation"},
                             {1, "ByVertice"},
                             {2, "ByPolygonVertex"},
                             {3, "ByPolygon"},
                             {4, "AllSame"}};
    // Each mode must convert to its name and back again.
    for (const Mode& m : mappings) {
        EXPECT_STREQ(E::GetMappingModeName(m.value), m.name);
        EXPECT_EQ(E::GetMappingModeFromName(m.name), m.value);
    }
    const Mode references[] = {{0, "Direct"}, {1, "Index"}, {2, "IndexToDirect"}};
    for (const Mode& m : references) {
        EXPECT_STREQ(E::GetReferenceModeName(m.value), m.name);
        EXPECT_EQ(E::GetReferenceModeFromName(m.name), m.value);
    }
    // Values outside the tables are written as the first name; unknown names
    // read as 0.
    for (int bad : {5, -1, 1000}) EXPECT_STREQ(E::GetMappingModeName(bad), "NoMappingInformation");
    for (int bad : {3, -1}) EXPECT_STREQ(E::GetReferenceModeName(bad), "Direct");
    // Name lookup is case-sensitive.
    EXPECT_EQ(E::GetMappingModeFromName("byvertice"), 0);
    EXPECT_EQ(E::GetReferenceModeFromName(nullptr), 0);
}

TEST(KFbxLayer, NewElementsAndTheirSlots) {
    KFbxLayer layer;
    // Covers each defined type from 1 up to eTYPE_COUNT - 1.
    for (int t = 1; t < E::eTYPE_COUNT; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(layer.GetLayerElement(t), nullptr);
        KFbxLayerElement* element = layer.CreateLayerElement(t);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetType(), t);
        // Creating a type again returns the element already in the slot rather than a new one.
        EXPECT_EQ(layer.CreateLayerElement(t), element);  // kept when present
        EXPECT_EQ(element->GetMappingMode(), E::eNONE);
        // Textures start indexed to direct; the others direct.
        EXPECT_EQ(element->GetReferenceMode(), t == E::eTEXTURE ? E::eINDEX_TO_DIRECT : E::eDIRECT);
        EXPECT_STREQ(element->GetName(), "");
    }
    // Type 0 and a type past the table are refused.
    EXPECT_EQ(layer.CreateLayerElement(0), nullptr);
    EXPECT_EQ(layer.CreateLayerElement(7), nullptr);
    EXPECT_EQ(layer.GetLayerElement(-3), nullptr);
    // A new texture element starts with blend mode 0 and alpha 1.
    EXPECT_EQ(layer.GetTextures()->GetBlendMode(), 0);
    EXPECT_EQ(layer.GetTextures()->GetAlpha(), 1.0);
    EXPECT_EQ(layer.GetPolygonGroups()->GetDirectCount(), 0);

    // Replacing an element destroys the old one; a wrong type is refused.
    KFbxLayerElementUV* uvs = KNew<KFbxLayerElementUV>();
    layer.SetUVs(uvs);
    EXPECT_EQ(layer.GetUVs(), uvs);
    KFbxLayerElementNormal* normals = KNew<KFbxLayerElementNormal>();
    // Handing over an element whose type differs from the slot is refused, and the slot keeps its
    // element.
    EXPECT_FALSE(layer.SetLayerElement(normals, E::eUV));
    EXPECT_EQ(layer.GetUVs(), uvs);
    EXPECT_TRUE(layer.SetLayerElement(normals, E::eNORMAL));
    // Passing null empties the slot.
    layer.SetVertexColors(nullptr);
    EXPECT_EQ(layer.GetVertexColors(), nullptr);
}

TEST(KFbxLayerContainer, GetLayerByType) {
    KFbxMesh mesh(nullptr);
    // Layers: 0 UV, 1 normals, 2 UV and colours, 3 nothing.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(mesh.CreateLayer(), i);
    mesh.GetLayer(0)->CreateUVs();
    mesh.GetLayer(1)->CreateNormals();
    mesh.GetLayer(2)->CreateUVs();
    mesh.GetLayer(2)->CreateVertexColors();
    struct Case {
        int index, type, layer;  // -1: null
    };
    const Case cases[] = {
        {0, E::eUV, 0},      {1, E::eUV, 2},           {2, E::eUV, -1},       {0, E::eNORMAL, 1},
        {1, E::eNORMAL, -1}, {0, E::eVERTEX_COLOR, 2}, {0, E::eMATERIAL, -1}, {-1, E::eUV, -1},
        {0, 0, -1},          {0, E::eTYPE_COUNT, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << ", type " << c.type);
        // GetLayer(index, type) counts only the layers holding that type. UV index 1 is layer 2
        // because layer 1 has no UVs; a type outside the table gives null.
        EXPECT_EQ(mesh.GetLayer(c.index, c.type), c.layer < 0 ? nullptr : mesh.GetLayer(c.layer));
    }
    EXPECT_EQ(mesh.GetLayerCount(), 4);
    EXPECT_EQ(mesh.GetLayerCount(E::eUV), 2);
    EXPECT_EQ(mesh.GetLayerCount(E::eNORMAL), 1);
    EXPECT_EQ(mesh.GetLayerCount(E::eTEXTURE), 0);
    EXPECT_EQ(mesh.GetLayer(4), nullptr);
    EXPECT_EQ(mesh.GetLayer(-1), nullptr);
    mesh.ClearLayers();
    EXPECT_EQ(mesh.GetLayerCount(), 0);
}

TEST(KFbxArray, GrowsGeometricallyAndFailsWithoutChange) {
    KFbxArray<int> a;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.Add(i), i);
    // Half the capacity at most is slack.
    EXPECT_LE(a.GetCapacity(), 1500);
    // Compact trims the capacity down to the count.
    EXPECT_TRUE(a.Compact());
    EXPECT_EQ(a.GetCapacity(), 1000);
    {
        // With every allocation failing, each growth request is refused, and the checks after the
        // block show the contents unchanged.
        AllocProbe probe(0);
        EXPECT_EQ(a.Add(1000), -1);
        EXPECT_FALSE(a.SetCount(2000));
        // Fails because the compaction left no spare capacity.
        EXPECT_FALSE(a.MakeRoom(1));
    }
    EXPECT_EQ(a.GetCount(), 1000);
    EXPECT_EQ(a[999], 999);
    EXPECT_FALSE(a.SetCount(-1));
    a.RemoveAt(0);
    // An out-of-range removal is ignored, so only the first removal changes the count.
    a.RemoveAt(5000);
    EXPECT_EQ(a.GetCount(), 999);
    EXPECT_EQ(a[0], 1);
    // After the shift, value 999 sits at position 998.
    EXPECT_EQ(a.Find(999), 998);
    EXPECT_EQ(a.GetAt(999), nullptr);
    KFbxArray<int> moved(std::move(a));
    EXPECT_EQ(moved.GetCount(), 999);
    // The moved-from array is left empty.
    EXPECT_EQ(a.GetCount(), 0);
}

}  // namespace
