// Lights, cameras and materials through the module.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin/fdvaluefunctor.h"
#include "plugin/host/vxprotocol.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxlayer.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxtexture.h"
#include "tests/plugin/import_fixture.h"

namespace {

const float kPi = static_cast<float>(kFDPi);

// Null when the node is missing or holds no object.
const VxHostObject* ObjectOf(const VxMemoryHost& host, const std::u16string& node) {
    const int n = HostNodeNamed(host, node);
    if (n < 0 || host.scene.nodes[static_cast<size_t>(n)].object < 0) return nullptr;
    return &host.scene
                .objects[static_cast<size_t>(host.scene.nodes[static_cast<size_t>(n)].object)];
}

int WarningCount(const VxMemoryHost& host, const std::u16string& text) {
    int n = 0;
    for (const VxLogEntry& e : host.log) n += e.level == 2 && e.text == text;
    return n;
}

// Intensity is divided by 100 (200 gives 2) and the cone angle goes from degrees to radians (10
// gives pi/18).
TEST(ImportLight, TypesSwapAndValuesChangeUnits) {
    const struct {
        const char* what;
        KFbxLight::ELightType type;
        uint32_t hostType;
        double intensity, cone;
        float hostIntensity, hostCone;
    } cases[] = {
        {"point, intensity 100", KFbxLight::ePOINT, kVXLightPoint, 100.0, 45.0, 1.0f, kPi / 4},
        {"infinite becomes the host's 2", KFbxLight::eDIRECTIONAL, kVXLightDirectional, 50.0, 90.0,
         0.5f, kPi / 2},
        {"spot becomes the host's 1", KFbxLight::eSPOT, kVXLightSpot, 200.0, 10.0, 2.0f, kPi / 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FbxFixture f;
        KFbxLight* light = f.Manager().CreateKFbxLight();
        f.AddNode("Light", light);
        light->SetLightType(c.type);
        light->SetDefaultIntensity(c.intensity);
        light->SetDefaultConeAngle(c.cone);
        light->SetDefaultColor(1.0, 0.5, 0.25);
        LoadedPlugin p;
        ASSERT_EQ(ImportInto(p, f.Write()), 1u);
        const VxHostObject* o = ObjectOf(p.host, u"Light");
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->type, kVXTypeLight);
        const VXLight& hl = *o->lightIface;
        EXPECT_EQ(hl.lightType, c.hostType);
        EXPECT_FLOAT_EQ(hl.intensity, c.hostIntensity);
        EXPECT_FLOAT_EQ(hl.coneAngle, c.hostCone);
        // Only the green component is compared, as a sample of the colour.
        EXPECT_EQ(hl.colour.y, 0.5f);
        EXPECT_EQ(o->refs, 1u);
    }
}

// 60 degrees of field of view arrives as pi/3 and a roll of 90 degrees as pi/2 on host node 0.
// Binding to both axes leaves the host's mode unset and logs one warning.
TEST(ImportCamera, FieldOfViewBindingAndItsWarning) {
    const struct {
        const char* what;
        KFbxCamera::ECameraApertureMode mode;
        bool modeSet;
        uint32_t hostMode;
        int warnings;
    } cases[] = {
        {"horizontal", KFbxCamera::eHORIZONTAL, true, kVXFovHorizontal, 0},
        {"vertical", KFbxCamera::eVERTICAL, true, kVXFovVertical, 0},
        {"horizontal and vertical", KFbxCamera::eHORIZONTAL_AND_VERTICAL, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FbxFixture f;
        KFbxCamera* camera = f.Manager().CreateKFbxCamera();
        f.AddNode("Camera", camera);
        camera->SetApertureMode(c.mode);
        camera->SetDefaultFieldOfView(60.0);
        camera->SetDefaultRoll(90.0);
        LoadedPlugin p;
        ASSERT_EQ(ImportInto(p, f.Write()), 1u);
        const VxHostObject* o = ObjectOf(p.host, u"Camera");
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->type, kVXTypeCamera);
        EXPECT_EQ(o->camera.fovModeSet, c.modeSet);
        if (c.modeSet) {
            EXPECT_EQ(o->camera.fovMode, c.hostMode);
        }
        EXPECT_FLOAT_EQ(o->camera.fov, kPi / 3);
        EXPECT_FLOAT_EQ(p.host.scene.nodes[0].roll, kPi / 2);
        EXPECT_EQ(WarningCount(p.host, u"This FBX file uses unsupported camera FOV binding."),
                  c.warnings);
    }
}

// The toolkit's writer keeps no look-at connections, so the scene goes to the
// converter directly. The target comes later in the tree than the camera:
// it is linked in the second pass.
TEST(ImportCamera, LooksAtItsTargetNode) {
    FbxFixture f;
    KFbxNode* camera = f.AddNode("Camera", f.Manager().CreateKFbxCamera());
    // Target is added after Camera, so it is converted later; the link must still resolve to the
    // target's host node.
    camera->SetTarget(f.AddNode("Target"));
    LoadedPlugin p;
    ASSERT_TRUE(ImportInProcess(p, f).ok);
    const VxHostObject* o = ObjectOf(p.host, u"Camera");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->camera.targetNode, HostNodeNamed(p.host, u"Target"));
}

// Only diffuse red varies between materials; the other values are fixed, so the test can tell them
// apart by name and red alone.
KFbxMaterial* Material(FbxFixture& f, const char* name, double red) {
    KFbxMaterial* m = f.Manager().CreateKFbxMaterial(name);
    m->SetDiffuse(red, 0.5, 0.25);
    m->SetOpacity(0.75);
    m->SetShininess(0.5);
    m->SetReflectivity(0.125);
    return m;
}

// Polygons 0, 2 and 4 in one material, 1 and 3 in another, 5 in none; a bump
// map over all of them on the coordinates of layer 1.
TEST(ImportMaterial, PolygonMaterialsWithTheirValuesAndTexture) {
    FbxFixture f;
    KFbxMesh* cube = MakeCubeMesh(f.Manager());
    cube->AddMaterial(Material(f, "Red", 1.0));
    cube->AddMaterial(Material(f, "Green", 0.0));
    KFbxLayerElementMaterial* materials = cube->GetLayer(0)->CreateMaterials();
    materials->SetMappingMode(KFbxLayerElement::eBY_POLYGON);
    materials->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
    // Material index per polygon: 0, 1, 0, 1, 0, then none.
    for (int m : {0, 1, 0, 1, 0, -1}) materials->GetIndexArray().Add(m);
    KFbxTexture* bump = f.Manager().CreateKFbxTexture("Bump");
    bump->SetFileName("bump.png");
    bump->SetTextureTypeUse(KFbxTexture::eUSE6_BUMP_NORMAL_MAP);
    bump->SetWrapMode(KFbxTexture::eCLAMP, KFbxTexture::eREPEAT);
    bump->SetDefaultT(0.25, 0.5, 0.0);
    bump->SetDefaultR(0.0, 0.0, 90.0);
    bump->SetDefaultS(2.0, 3.0, 1.0);
    cube->AddTexture(bump);
    cube->CreateLayer();
    KFbxLayerElementUV* uvs = cube->GetLayer(1)->CreateUVs();
    uvs->SetMappingMode(KFbxLayerElement::eBY_CONTROL_POINT);
    for (int i = 0; i < 8; ++i) uvs->GetDirectArray().Add(KFbxVector2(i, i));
    KFbxLayerElementTexture* textures = cube->GetLayer(1)->CreateTextures();
    textures->SetMappingMode(KFbxLayerElement::eALL_SAME);
    textures->GetIndexArray().Add(0);
    f.AddNode("Cube", cube);
    LoadedPlugin p;
    ASSERT_EQ(ImportInto(p, f.Write()), 1u);

    const VxHostObject* o = ObjectOf(p.host, u"Cube");
    ASSERT_NE(o, nullptr);
    const auto& polygons = o->mesh.materials;
    ASSERT_EQ(polygons.size(), 6u);
    const VxHostScene& s = p.host.scene;
    // Each polygon entry goes through MaterialOf to an index in the scene's material list.
    auto material = [&](size_t polygon) -> const VxHostMaterial& {
        return s.materials[static_cast<size_t>(s.MaterialOf(polygons[polygon]))];
    };
    EXPECT_EQ(material(0).Name(), u"Red");
    EXPECT_EQ(material(1).Name(), u"Green");
    // Polygons sharing a file material must share the same host entry, not receive copies.
    EXPECT_EQ(polygons[2], polygons[0]);
    EXPECT_EQ(polygons[3], polygons[1]);
    EXPECT_TRUE(material(5).isDefault);

    const VxHostMaterial& red = material(0);
    EXPECT_THAT(red.values.at(kVXMaterialDiffuse).floats,
                ::testing::ElementsAre(1.0f, 0.5f, 0.25f));
    EXPECT_EQ(red.values.at(kVXMaterialDiffuse).type, 1u);
    EXPECT_THAT(red.values.at(kVXMaterialOpacity).floats, ::testing::ElementsAre(0.75f));
    EXPECT_EQ(red.values.at(kVXMaterialOpacity).type, 3u);
    EXPECT_THAT(red.values.at(kVXMaterialShininess).floats, ::testing::ElementsAre(0.5f));
    EXPECT_THAT(red.values.at(kVXMaterialReflectivity).floats, ::testing::ElementsAre(0.125f));
    // Ambient, specular and emissive are present though the file material never set them.
    for (uint32_t number : {kVXMaterialAmbient, kVXMaterialSpecular, kVXMaterialEmissive})
        EXPECT_EQ(red.values.count(number), 1u) << number;

    // The bump map is texture channel 1.
    auto value = [&](uint32_t v) -> const VxMaterialValue& {
        // VXTextureValue keys a texture value by texture channel and value number.
        return red.values.at(VXTextureValue(1, v));
    };
    EXPECT_EQ(value(kVXTextureFile).text, u"bump.png");
    // The texture reads its coordinates from layer 1's UVs, hence map channel 1.
    EXPECT_EQ(value(kVXTextureMapChannel).integer, 1);
    EXPECT_EQ(value(kVXTextureFlags).integer, 1);  // clamped in U only
    EXPECT_THAT(value(kVXTextureOffsetU).floats, ::testing::ElementsAre(0.25f));
    EXPECT_THAT(value(kVXTextureOffsetV).floats, ::testing::ElementsAre(0.5f));
    // The 90 degree rotation about Z becomes an angle of pi/2.
    EXPECT_THAT(value(kVXTextureAngle).floats, ::testing::ElementsAre(kPi / 2));
    EXPECT_THAT(value(kVXTextureScaleU).floats, ::testing::ElementsAre(2.0f));
    EXPECT_THAT(value(kVXTextureScaleV).floats, ::testing::ElementsAre(3.0f));
}

}  // namespace
