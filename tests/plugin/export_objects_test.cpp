// Export of meshes with their layers, materials and textures, lights and cameras.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "plugin/fbxexporter.h"
#include "plugin/host/vxprotocol.h"
#include "plugin/pluginstate.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxskeleton.h"
#include "scene/kfbxtexture.h"
#include "tests/plugin/export_fixture.h"

namespace {

// Exports and returns the mesh of the named node, or null when the node or its mesh is missing; an
// export failure is reported with EXPECT, so the caller still checks the mesh.
KFbxMesh* ExportedMesh(LoadedPlugin& p, ToolkitScene& out, const char* node) {
    EXPECT_TRUE(ExportInProcess(p, out).ok);
    KFbxNode* n = out.Node(node);
    return n != nullptr ? n->GetMesh() : nullptr;
}

// Host normals alternate by vertex, even vertices getting +Z and odd ones -Z, so vertex 1 is (0,
// 0, -1). One normal per vertex must come out as direct normals mapped by control point.
TEST(ExportMesh, CubeKeepsItsVerticesPolygonsAndVertexNormals) {
    LoadedPlugin p;
    HostBuilder b(p.host);
    VXMesh* host = b.Mesh(b.Node("Cube"), kHostCubeVertices, kHostCubeQuads);
    VXMesh::AllocNormals::Call(host, 8, 0);
    for (uint32_t i = 0; i < 8; ++i) host->normals[i] = {0.0f, 0.0f, i % 2 == 0 ? 1.0f : -1.0f};
    ToolkitScene out;
    KFbxMesh* mesh = ExportedMesh(p, out, "Cube");
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetControlPointsCount(), 8);
    // Vertex 7 of the cube is (1, 1, 1); the toolkit vector adds a fourth component of 1.
    EXPECT_EQ(mesh->GetControlPoints()[7], KgeTVector(1, 1, 1, 1));
    ASSERT_EQ(mesh->GetPolygonCount(), 6);
    // Corner order of each quad is kept as given in kHostCubeQuads.
    for (int p6 = 0; p6 < 6; ++p6)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(mesh->GetPolygonVertex(p6, c), static_cast<int>(kHostCubeQuads[p6][c]));
    const KFbxLayerElementNormal* normals = mesh->GetLayer(0)->GetNormals();
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals->GetMappingMode(), KFbxLayerElement::eBY_CONTROL_POINT);
    EXPECT_EQ(normals->GetReferenceMode(), KFbxLayerElement::eDIRECT);
    EXPECT_EQ(normals->GetDirectArray()[1], KgeTVector(0, 0, -1, 1));
}

// With no host normals the exported mesh still has a normal layer, with one normal for each of the
// eight control points.
TEST(ExportMesh, WithoutNormalsTheMeshComputesItsOwn) {
    LoadedPlugin p;
    HostBuilder b(p.host);
    b.Mesh(b.Node("Cube"), kHostCubeVertices, kHostCubeQuads);
    ToolkitScene out;
    KFbxMesh* mesh = ExportedMesh(p, out, "Cube");
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->GetLayer(0)->GetNormals(), nullptr);
    EXPECT_EQ(mesh->GetNormalsCount(), 8);
}

// Colour 1 is (1, 0.5, 0.25) with alpha 0.5, and quad q uses colour q % 2 on all four corners.
// Coordinate channel 0 has four coordinates and channel 1 only one, each mapped per corner through
// MapChannel's modulo rule.
TEST(ExportMesh, ColoursAndCoordinatesArePerCornerThroughIndices) {
    LoadedPlugin p;
    HostBuilder b(p.host);
    VXMesh* host = b.Mesh(b.Node("Cube"), kHostCubeVertices, kHostCubeQuads);
    VXMesh::AllocColours::Call(host, 2, 0);
    VXMesh::AllocColourAlphas::Call(host);
    host->colours[1] = {1.0f, 0.5f, 0.25f};
    host->colourAlphas[1] = 0.5f;
    VXMesh::AllocColourIndices::Call(host, 1);
    for (uint32_t q = 0; q < 6; ++q)
        for (int c = 0; c < 4; ++c) host->colourIndices[q][c] = q % 2;
    b.MapChannel(host, 0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    b.MapChannel(host, 1, {{0.5f, 0.5f}});
    ToolkitScene out;
    KFbxMesh* mesh = ExportedMesh(p, out, "Cube");
    ASSERT_NE(mesh, nullptr);
    const KFbxLayerElementVertexColor* colours = mesh->GetLayer(0)->GetVertexColors();
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->GetMappingMode(), KFbxLayerElement::eBY_POLYGON_VERTEX);
    EXPECT_EQ(colours->GetReferenceMode(), KFbxLayerElement::eINDEX_TO_DIRECT);
    // Alpha 0.5 joins the colour as its fourth component.
    EXPECT_EQ(colours->GetDirectArray()[1], KgeRGBAVector(1.0, 0.5, 0.25, 0.5));
    ASSERT_EQ(colours->GetIndexArray().GetCount(), 24);
    // Index 4 is the first corner of quad 1, and 1 % 2 picks colour 1.
    EXPECT_EQ(colours->GetIndexArray()[4], 1);
    // Each coordinate channel becomes its own layer, so two channels give two layers, each with 24
    // corner indices.
    ASSERT_EQ(mesh->GetLayerCount(), 2);
    for (int k = 0; k < 2; ++k) {
        const KFbxLayerElementUV* uvs = mesh->GetLayer(k)->GetUVs();
        ASSERT_NE(uvs, nullptr) << k;
        EXPECT_EQ(uvs->GetMappingMode(), KFbxLayerElement::eBY_POLYGON_VERTEX);
        EXPECT_EQ(uvs->GetIndexArray().GetCount(), 24);
    }
    EXPECT_EQ(mesh->GetLayer(0)->GetUVs()->GetDirectArray()[3], KFbxVector2(1, 1));
    // Corner 1 of quad 0 is vertex 1, and 1 % 4 gives coordinate 1.
    EXPECT_EQ(mesh->GetLayer(0)->GetUVs()->GetIndexArray()[1], 1);
}

// A node carrying a host bone is exported with a skeleton attribute.
TEST(ExportMesh, BonesBecomeSkeletons) {
    LoadedPlugin p;
    HostBuilder b(p.host);
    b.Bone(b.Node("Bone"));
    ToolkitScene out;
    ASSERT_TRUE(ExportInProcess(p, out).ok);
    EXPECT_NE(out.Node("Bone")->GetSkeleton(), nullptr);
}

// Materials and textures ------------------------------------------------------------------------

TEST(ExportMaterial, OneMaterialForTheMeshWithItsValues) {
    // All six quads use one material, so the layer maps it to every polygon with a single entry
    // and a single index.
    LoadedPlugin p;
    HostBuilder b(p.host);
    VXMesh* host = b.Mesh(b.Node("Cube"), kHostCubeVertices, kHostCubeQuads);
    VXMaterial* red = b.Material("Red");
    const float diffuse[3] = {1.0f, 0.0f, 0.0f};
    const float opacity = 0.5f, shininess = 0.25f;
    VXMaterial::SetValue::Call(red, kVXMaterialDiffuse, diffuse, kVXTypeInt);
    VXMaterial::SetValue::Call(red, kVXMaterialOpacity, &opacity, kVXTypeFloat);
    VXMaterial::SetValue::Call(red, kVXMaterialShininess, &shininess, kVXTypeFloat);
    for (uint32_t q = 0; q < 6; ++q) host->polygonMaterials[q] = red;
    ToolkitScene out;
    KFbxMesh* mesh = ExportedMesh(p, out, "Cube");
    ASSERT_NE(mesh, nullptr);
    const KFbxLayerElementMaterial* element = mesh->GetLayer(0)->GetMaterials();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetMappingMode(), KFbxLayerElement::eALL_SAME);
    ASSERT_EQ(element->GetDirectArray().GetCount(), 1);
    ASSERT_EQ(element->GetIndexArray().GetCount(), 1);
    KFbxMaterial* material = element->GetDirectArray()[0];
    // Exported material names get the Material:: prefix.
    EXPECT_STREQ(material->GetName(), "Material::Red");
    EXPECT_EQ(material->GetDiffuse(), KgeRGBVector(1.0, 0.0, 0.0));
    EXPECT_DOUBLE_EQ(material->GetOpacity(), 0.5);
    EXPECT_DOUBLE_EQ(material->GetShininess(), 0.25);
    // Values the host lacks keep the material's defaults.
    EXPECT_DOUBLE_EQ(material->GetReflectivity(), 0.3);
    EXPECT_EQ(material->GetAmbient(), KgeRGBVector(0.2, 0.2, 0.2));
    // The material is found among the mesh's own materials at index 0.
    EXPECT_EQ(mesh->GetMaterialIndex(material), 0);
}

// A host mesh record made by hand, for the material layouts the stand-in
// host's own records do not produce.
struct RecordScene {
    LoadedPlugin p;
    // Declared after p, so p's host exists when b is built.
    HostBuilder b{p.host};
    ToolkitScene out;
    KFbxMesh* mesh = out.manager.CreateKFbxMesh();

    // Exports only the materials of a hand-made record into a bare toolkit mesh, with the same
    // global set-up and reset as ExportInProcess; the mesh belongs to no node, so results are read
    // straight from it.
    FDStatus Export(VXMeshRecord& record) {
        g_plugin.host = p.host.Host();
        g_plugin.table = g_plugin.module = p.module;
        FBXExporter exporter(out.scene, p.host.Scene(), &out.manager);
        const FDStatus status = exporter.ExportMaterials(record, *mesh);
        g_plugin = PluginState();
        return status;
    }
};

// Three polygons naming the same material still get by-polygon mapping with one direct entry per
// polygon, each the same material, indexed 0, 1 and 2, while the mesh itself counts the material
// once.
TEST(ExportMaterial, PerPolygonMaterialsListOneEntryPerPolygon) {
    RecordScene s;
    VXMaterial* shared = s.b.Material("Shared");
    VXMaterial* materials[3] = {shared, shared, shared};
    VXMeshRecord record{};
    record.polygonCount = 3;
    record.polygonMaterials = materials;
    ASSERT_TRUE(s.Export(record).ok);
    const KFbxLayerElementMaterial* element = s.mesh->GetLayer(0)->GetMaterials();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetMappingMode(), KFbxLayerElement::eBY_POLYGON);
    EXPECT_EQ(element->GetReferenceMode(), KFbxLayerElement::eINDEX_TO_DIRECT);
    ASSERT_EQ(element->GetDirectArray().GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(element->GetDirectArray()[i], element->GetDirectArray()[0]);
        EXPECT_EQ(element->GetIndexArray()[i], i);
    }
    EXPECT_EQ(s.mesh->GetMaterialCount(), 1);
}

// An empty name becomes Default, and a repeated name gets a numeric suffix starting at 1, so two
// Wood materials are written as Material::Wood and Material::Wood1.
TEST(ExportMaterial, NamesAreUniqueAndAnUnnamedMaterialIsDefault) {
    const struct {
        const char* what;
        std::vector<const char*> names;
        std::vector<std::string> written;
    } cases[] = {
        {"unnamed", {""}, {"Material::Default"}},
        {"two unnamed", {"", ""}, {"Material::Default", "Material::Default1"}},
        {"equal names", {"Wood", "Wood"}, {"Material::Wood", "Material::Wood1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordScene s;
        std::vector<VXMaterial*> materials;
        for (const char* name : c.names) materials.push_back(s.b.Material(name));
        VXMeshRecord record{};
        record.polygonCount = static_cast<uint32_t>(materials.size());
        record.polygonMaterials = materials.data();
        ASSERT_TRUE(s.Export(record).ok);
        std::vector<std::string> written;
        for (int i = 0; i < s.mesh->GetMaterialCount(); ++i)
            written.push_back(s.mesh->GetMaterial(i)->GetName());
        // Names are read in the mesh's material order, which must match the order the materials
        // were given.
        EXPECT_EQ(written, c.written);
    }
}

// Both textures use coordinate set 0 and layer 0 already has coordinates, so the second texture is
// placed on a second layer made for it.
TEST(ExportMaterial, TexturesSharingACoordinateSetUseASpareLayer) {
    RecordScene s;
    // One layer with coordinates: L is 1.
    s.mesh->CreateLayer();
    s.mesh->GetLayer(0)->CreateUVs();
    VXMaterial* material = s.b.Material("Textured");
    s.b.Texture(material, 0, "C:/maps/colour.png", 0);
    s.b.Texture(material, 1, "bump.png", 0);
    const int32_t flags = 1 | 8;
    VXMaterial::SetValue::Call(material, VXTextureValue(1, kVXTextureFlags), &flags, kVXTypeInt);
    VXMeshRecord record{};
    record.polygonCount = 2;
    record.material = material;
    ASSERT_TRUE(s.Export(record).ok);
    ASSERT_EQ(s.mesh->GetLayerCount(), 2);
    const KFbxLayerElementTexture* first = s.mesh->GetLayer(0)->GetTextures();
    const KFbxLayerElementTexture* second = s.mesh->GetLayer(1)->GetTextures();
    ASSERT_TRUE(first != nullptr && second != nullptr);
    for (const KFbxLayerElementTexture* e : {first, second}) {
        EXPECT_EQ(e->GetMappingMode(), KFbxLayerElement::eALL_SAME);
        EXPECT_EQ(e->GetReferenceMode(), KFbxLayerElement::eINDEX_TO_DIRECT);
        ASSERT_EQ(e->GetIndexArray().GetCount(), 1);
        EXPECT_EQ(e->GetIndexArray()[0], 0);
        // Each layer's texture element maps all polygons to index 0 of its own single-entry array.
        ASSERT_EQ(e->GetDirectArray().GetCount(), 1);
    }
    KFbxTexture* colour = first->GetDirectArray()[0];
    KFbxTexture* bump = second->GetDirectArray()[0];
    EXPECT_STREQ(colour->GetFileName(), "C:/maps/colour.png");
    // The texture's name uses only the file part colour.png, while its file name keeps the full
    // path.
    EXPECT_STREQ(colour->GetName(), "Texture::colour.png");
    EXPECT_EQ(colour->GetTextureTypeUse(), KFbxTexture::eUSE6_COLOR);
    EXPECT_EQ(bump->GetTextureTypeUse(), KFbxTexture::eUSE6_BUMP_NORMAL_MAP);
    EXPECT_EQ(bump->GetWrapModeU(), KFbxTexture::eCLAMP);
    EXPECT_EQ(bump->GetWrapModeV(), KFbxTexture::eREPEAT);
    EXPECT_EQ(bump->GetBlendMode(), KFbxTexture::eMODULATE);
    // The mesh counts both textures, one from each layer.
    EXPECT_EQ(s.mesh->GetTextureCount(), 2);
}

// Polygon 0 has an untextured material, so its texture index is -1; polygons 1 and 2 share one
// material and so one texture entry, and the mesh counts a single texture.
TEST(ExportMaterial, PerPolygonTexturesPointOnlyAtTheirOwnPolygons) {
    RecordScene s;
    VXMaterial* plain = s.b.Material("Plain");
    VXMaterial* textured = s.b.Material("Textured");
    s.b.Texture(textured, 0, "wood.png", 0);
    VXMaterial* materials[3] = {plain, textured, textured};
    VXMeshRecord record{};
    record.polygonCount = 3;
    record.polygonMaterials = materials;
    ASSERT_TRUE(s.Export(record).ok);
    const KFbxLayerElementTexture* e = s.mesh->GetLayer(0)->GetTextures();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetMappingMode(), KFbxLayerElement::eBY_POLYGON);
    ASSERT_EQ(e->GetIndexArray().GetCount(), 3);
    EXPECT_EQ(e->GetIndexArray()[0], -1);
    EXPECT_EQ(e->GetDirectArray()[e->GetIndexArray()[1]],
              e->GetDirectArray()[e->GetIndexArray()[2]]);
    EXPECT_EQ(s.mesh->GetTextureCount(), 1);
}

// Each case exports one texture on a single host channel and checks its use: channels 0, 2, 9 and
// 10 give colour, 1 a bump or normal map, 3 a light map and 7 a sphere map.
TEST(ExportMaterial, TextureTypeFollowsTheHostChannel) {
    const struct {
        uint32_t channel;
        int use;
    } cases[] = {{0, KFbxTexture::eUSE6_COLOR},      {1, KFbxTexture::eUSE6_BUMP_NORMAL_MAP},
                 {2, KFbxTexture::eUSE6_COLOR},      {3, KFbxTexture::eUSE6_LIGHT_MAP},
                 {7, KFbxTexture::eUSE6_SPHERE_MAP}, {9, KFbxTexture::eUSE6_COLOR},
                 {10, KFbxTexture::eUSE6_COLOR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        RecordScene s;
        VXMaterial* material = s.b.Material("M");
        s.b.Texture(material, c.channel, "t.png", 0);
        VXMeshRecord record{};
        record.polygonCount = 1;
        record.material = material;
        ASSERT_TRUE(s.Export(record).ok);
        ASSERT_EQ(s.mesh->GetTextureCount(), 1);
        EXPECT_EQ(s.mesh->GetTexture(0)->GetTextureTypeUse(), c.use);
    }
}

// Lights and cameras -----------------------------------------------------------------------------

TEST(ExportLight, HostTypesBecomeToolkitTypes) {
    // Host types 2 and 3 both become an infinite light. For every type, intensity 0.75 is written
    // as 75 and the cone angle of pi/4 radians as 45 degrees.
    const struct {
        uint32_t host;
        const char* label;
    } cases[] = {
        {0, "Point Light"}, {1, "Spot Light"}, {2, "Infinite Light"}, {3, "Infinite Light"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        LoadedPlugin p;
        HostBuilder b(p.host);
        VXLight* light = b.Light(b.Node("Lamp"), c.host);
        light->colour = {1.0f, 0.5f, 0.0f};
        light->intensity = 0.75f;
        light->coneAngle = static_cast<float>(kFDPi / 4);
        ToolkitScene out;
        ASSERT_TRUE(ExportInProcess(p, out).ok);
        KFbxLight* exported = out.Node("Lamp")->GetLight();
        ASSERT_NE(exported, nullptr);
        EXPECT_STREQ(KFbxLight::GetLightTypeLabel(exported->GetLightType()), c.label);
        EXPECT_EQ(exported->GetDefaultColor(), KgeRGBVector(1.0, 0.5, 0.0));
        EXPECT_NEAR(exported->GetDefaultIntensity(), 75.0, 1e-4);
        EXPECT_NEAR(exported->GetDefaultConeAngle(), 45.0, 1e-4);
    }
}

// A field of view of pi/3 radians is written as 60 degrees. For mode 0 SetFovMode is never called,
// which leaves the horizontal-and-vertical aperture; the camera's target node becomes the exported
// node's target.
TEST(ExportCamera, FieldOfViewBindingAndTarget) {
    const struct {
        uint32_t host;
        KFbxCamera::ECameraApertureMode mode;
    } cases[] = {{kVXFovHorizontal, KFbxCamera::eHORIZONTAL},
                 {kVXFovVertical, KFbxCamera::eVERTICAL},
                 {0, KFbxCamera::eHORIZONTAL_AND_VERTICAL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        LoadedPlugin p;
        HostBuilder b(p.host);
        VXScene* target = b.Node("Target");
        VXCamera* camera = b.Camera(b.Node("Camera"));
        VXCamera::SetFov::Call(camera, static_cast<float>(kFDPi / 3));
        if (c.host != 0) VXCamera::SetFovMode::Call(camera, c.host);
        VXCamera::SetTarget::Call(camera, target);
        ToolkitScene out;
        ASSERT_TRUE(ExportInProcess(p, out).ok);
        KFbxNode* node = out.Node("Camera");
        ASSERT_NE(node->GetCamera(), nullptr);
        EXPECT_NEAR(node->GetCamera()->GetDefaultFieldOfView(), 60.0, 1e-4);
        EXPECT_EQ(node->GetCamera()->GetApertureMode(), c.mode);
        EXPECT_EQ(node->GetTarget(), out.Node("Target"));
    }
}

}  // namespace

namespace {

// Offsets U and V become the default translation (0.25, 0.5, 0), the angle pi/2 a default Z
// rotation of 90 degrees, and scales U and V the default scaling (2, 3, 1); a texture without
// placement values keeps zero translation and rotation and unit scaling.
TEST(ExportMaterial, TexturePlacementBecomesTheTexturesDefaults) {
    const struct {
        const char* what;
        bool placed;
        KgeTVector t, r, s;
    } cases[] = {
        {"placed", true, {0.25, 0.5, 0}, {0, 0, 90}, {2, 3, 1}},
        {"no placement", false, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordScene s;
        VXMaterial* material = s.b.Material("M");
        s.b.Texture(material, 0, "t.png", 0);
        if (c.placed) {
            const struct {
                uint32_t value;
                float number;
            } values[] = {{kVXTextureOffsetU, 0.25f},
                          {kVXTextureOffsetV, 0.5f},
                          {kVXTextureAngle, static_cast<float>(kFDPi / 2)},
                          {kVXTextureScaleU, 2.0f},
                          {kVXTextureScaleV, 3.0f}};
            for (const auto& v : values)
                VXMaterial::SetValue::Call(material, VXTextureValue(0, v.value), &v.number,
                                           kVXTypeFloat);
        }
        VXMeshRecord record{};
        record.polygonCount = 1;
        record.material = material;
        ASSERT_TRUE(s.Export(record).ok);
        ASSERT_EQ(s.mesh->GetTextureCount(), 1);
        const KFbxTexture& texture = *s.mesh->GetTexture(0);
        const KgeTVector got[3] = {texture.GetDefaultT(), texture.GetDefaultR(),
                                   texture.GetDefaultS()};
        const KgeTVector want[3] = {c.t, c.r, c.s};
        // Compared component by component with a tolerance, since the angle is given as a float.
        for (int v = 0; v < 3; ++v)
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[v][i], want[v][i], 1e-4) << v << i;
    }
}

}  // namespace
