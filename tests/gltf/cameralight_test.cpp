// Cameras, lights and textures: their glTF values, and the axes they look
// along once read back.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "scene/kfbxcamera.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxtexture.h"
#include "tests/gltf/gltf_scene_fixture.h"

namespace {

using gltftest::SceneFixture;
constexpr double kPi = std::numbers::pi;

// Row `axis` of a world matrix (where the local axis points), unit length.
KgeTVector Axis(const KgeMatrix44& m, int axis, double sign = 1.0) {
    // Row `axis` is divided by its length so that scaling does not change it, and multiplied by
    // `sign` to give the opposite axis when asked.
    KgeTVector v(m[axis][0], m[axis][1], m[axis][2]);
    double n = std::sqrt(v.DotProduct(v));
    return KgeTVector(sign * v[0] / n, sign * v[1] / n, sign * v[2] / n);
}

void ExpectSameDirection(const KgeTVector& a, const KgeTVector& b) {
    // Compares component by component to 1e-9, so both vectors must already be unit length.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-9) << "component " << i;
}

KgeMatrix44 WorldOf(const tinygltf::Model& model, const std::string& name) {
    // Searches the node worlds computed from the model that was read back. On a miss it records a
    // failure and returns a default matrix, so the test can go on.
    for (const auto& w : gltftest::Worlds(model))
        if (w.mName == name) return w.mWorld;
    ADD_FAILURE() << "no node " << name;
    return KgeMatrix44();
}

// A 60-degree horizontal field at 1920 by 1080 gives yfov = 2 atan(tan 30 degrees * 9 / 16), about
// 0.628 rad, with aspect 16/9 and the clip planes as set. Each light's intensity of 250 arrives as
// 2.5, the colour's 2.0 as 1.0, and the 60-degree cone as an outer angle of pi / 6.
TEST(GltfCamerasAndLights, ValuesAndAxes) {
    SceneFixture f;
    KFbxNode* eye = f.AddNode("Eye");
    eye->SetDefaultR(KgeTVector(10, 70, -20));
    KFbxCamera* camera = f.manager.CreateKFbxCamera();
    eye->SetNodeAttribute(camera);
    camera->SetApertureMode(KFbxCamera::eHORIZONTAL);
    camera->SetDefaultFieldOfView(60.0);
    camera->SetAspect(KFbxCamera::eFIXED_RESOLUTION, 1920.0, 1080.0);
    camera->SetNearPlane(0.5), camera->SetFarPlane(1000.0);
    KFbxNode* flat = f.AddNode("Flat");
    KFbxCamera* ortho = f.manager.CreateKFbxCamera();
    flat->SetNodeAttribute(ortho);
    ortho->SetCameraProjectionType(KFbxCamera::eORTHOGONAL);
    const struct {
        const char* name;
        KFbxLight::ELightType type;
        const char* gltf;
    } lights[] = {{"Bulb", KFbxLight::ePOINT, "point"},
                  {"Sun", KFbxLight::eDIRECTIONAL, "directional"},
                  {"Spot", KFbxLight::eSPOT, "spot"}};
    for (const auto& l : lights) {
        KFbxNode* node = f.AddNode(l.name);
        node->SetDefaultR(KgeTVector(30, 0, 45));
        KFbxLight* light = f.manager.CreateKFbxLight();
        node->SetNodeAttribute(light);
        light->SetLightType(l.type);
        light->SetDefaultIntensity(250.0);
        light->SetDefaultConeAngle(60.0);
        light->SetDefaultColor(1.0, 0.5, 2.0);
    }
    f.WriteAndRead("cameras.gltf");

    ASSERT_EQ(f.model.cameras.size(), 2u);
    const auto& p = f.model.cameras[0].perspective;
    EXPECT_EQ(f.model.cameras[0].type, "perspective");
    EXPECT_NEAR(p.aspectRatio, 16.0 / 9.0, 1e-12);
    EXPECT_NEAR(p.yfov, 2.0 * std::atan(std::tan(kPi / 6.0) * 9.0 / 16.0), 1e-12);
    EXPECT_EQ(p.znear, 0.5);
    EXPECT_EQ(p.zfar, 1000.0);
    EXPECT_EQ(f.model.cameras[1].type, "orthographic");
    // The orthographic camera is written with that type and also leaves a note that mentions it.
    EXPECT_TRUE(f.Noted("orthographic"));
    // The glTF camera looks along -Z of its node: the scene camera's +X.
    ExpectSameDirection(Axis(WorldOf(f.model, "Eye:camera"), 2, -1.0),
                        Axis(eye->GetGlobalTransform(), 0));
    // The camera's up axis, +Y, matches the scene node's +Y.
    ExpectSameDirection(Axis(WorldOf(f.model, "Eye:camera"), 1),
                        Axis(eye->GetGlobalTransform(), 1));

    ASSERT_EQ(f.model.lights.size(), 3u);
    // Each light sits on its own holder node, named with ':light' appended, whose -Z matches the
    // scene node's -Y. The holder's KHR_lights_punctual extension points at the light by creation
    // order.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(lights[i].name);
        const tinygltf::Light& l = f.model.lights[i];
        EXPECT_EQ(l.type, lights[i].gltf);
        EXPECT_DOUBLE_EQ(l.intensity, 2.5);
        EXPECT_EQ(l.color, (std::vector<double>{1.0, 0.5, 1.0}));
        KFbxNode* node = f.scene->GetRootNode()->FindChild(lights[i].name);
        std::string holder = std::string(lights[i].name) + ":light";
        ExpectSameDirection(Axis(WorldOf(f.model, holder), 2, -1.0),
                            Axis(node->GetGlobalTransform(), 1, -1.0));
        const auto& ext = f.model.nodes[size_t(f.Find(holder))].extensions;
        ASSERT_TRUE(ext.count("KHR_lights_punctual"));
        EXPECT_EQ(ext.at("KHR_lights_punctual").Get("light").GetNumberAsInt(), int(i));
    }
    // The outer cone angle is half of the 60-degree cone, in radians, and the inner angle is 0.
    EXPECT_NEAR(f.model.lights[2].spot.outerConeAngle, kPi / 6.0, 1e-12);
    EXPECT_EQ(f.model.lights[2].spot.innerConeAngle, 0.0);
}

// A camera and a light with look-at targets look from their node at the
// target, whatever their node's own rotation (and a parent's rotation and
// uniform scaling); the camera's up vector stays up.
TEST(GltfCamerasAndLights, LookAtTargetsAim) {
    // Eye sits under a rotated rig scaled by 2 and has its own rotation, and Lamp is tipped 90
    // degrees. The expected direction therefore comes only from world positions: from the holder
    // to the target, normalized.
    SceneFixture f;
    KFbxNode* rig = f.AddNode("Rig");
    rig->SetDefaultR(KgeTVector(0, 0, 25)), rig->SetDefaultS(KgeTVector(2, 2, 2));
    KFbxNode* target = f.AddNode("Target");
    target->SetDefaultT(KgeTVector(0, 5, -3));
    KFbxNode* eye = f.AddNode("Eye", rig);
    eye->SetDefaultT(KgeTVector(5, 0, 0)), eye->SetDefaultR(KgeTVector(10, 70, -20));
    eye->SetNodeAttribute(f.manager.CreateKFbxCamera());
    eye->SetTarget(target);
    KFbxNode* lamp = f.AddNode("Lamp");
    lamp->SetDefaultT(KgeTVector(-4, 8, 1)), lamp->SetDefaultR(KgeTVector(90, 0, 0));
    lamp->SetNodeAttribute(f.manager.CreateKFbxLight());
    lamp->SetTarget(target);
    f.WriteAndRead("aimed.glb");
    KgeTVector at = target->GetGlobalTransform().GetTranslation();
    for (KFbxNode* node : {eye, lamp}) {
        std::string holder =
            std::string(node->GetNameOnly().Buffer()) + (node == eye ? ":camera" : ":light");
        SCOPED_TRACE(holder);
        KgeMatrix44 world = WorldOf(f.model, holder);
        KgeTVector from = world.GetTranslation();
        KgeTVector toward = at - from;
        toward = toward * (1.0 / std::sqrt(toward.DotProduct(toward)));
        ExpectSameDirection(Axis(world, 2, -1.0), toward);
        // Up must stay perpendicular to the view axis and keep a positive world Y.
        EXPECT_NEAR(Axis(world, 1).DotProduct(Axis(world, 2)), 0.0, 1e-9);
        EXPECT_GT(Axis(world, 1)[1], 0.0);  // up stays up
    }
}

// A 1 x 1 PNG picture.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
    0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x08,
    0xd7, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xdd, 0x8d,
    0xb0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// A triangle with a material and one texture named `file`.
void TexturedTriangle(SceneFixture& f, const std::string& file) {
    // Control point 0 keeps its initialized position, points 1 and 2 lie on the X and Y axes, and
    // one polygon joins all three.
    KFbxMesh* mesh = f.manager.CreateKFbxMesh();
    mesh->InitControlPoints(3);
    mesh->GetControlPoints()[1] = KgeTVector(1, 0, 0);
    mesh->GetControlPoints()[2] = KgeTVector(0, 1, 0);
    mesh->BeginPolygon();
    for (int i = 0; i < 3; ++i) mesh->AddPolygon(i);
    mesh->AddMaterial(f.manager.CreateKFbxMaterial("Painted"));
    KFbxTexture* texture = f.manager.CreateKFbxTexture("Picture");
    texture->SetFileName(file.c_str());
    // Clamp on S and repeat on T; the test checks that the glTF sampler keeps each.
    texture->SetWrapMode(KFbxTexture::eCLAMP, KFbxTexture::eREPEAT);
    mesh->AddTexture(texture);
    f.AddNode("Canvas")->SetNodeAttribute(mesh);
}

TEST(GltfTextures, PngImagesTravelWithTheFile) {
    // The PNG is written to the temporary directory and referenced by path. Both the binary and
    // the text glTF forms must carry it along, which a width of 1 after reading confirms.
    std::string png = testing::TempDir() + "picture.png";
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
    for (const char* out : {"textured.glb", "textured.gltf"}) {
        SCOPED_TRACE(out);
        SceneFixture f;
        TexturedTriangle(f, png);
        f.WriteAndRead(out);
        ASSERT_EQ(f.model.textures.size(), 1u);
        const tinygltf::Material& m = f.model.materials.at(0);
        EXPECT_EQ(m.pbrMetallicRoughness.baseColorTexture.index, 0);
        const tinygltf::Image& image = f.model.images.at(0);
        EXPECT_EQ(image.width, 1);  // decoded on reading: the bytes arrived whole
        // An empty MIME type is accepted in place of image/png.
        EXPECT_EQ(image.mimeType.empty() ? "image/png" : image.mimeType, "image/png");
        const tinygltf::Sampler& s = f.model.samplers.at(0);
        EXPECT_EQ(s.wrapS, TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE);
        EXPECT_EQ(s.wrapT, TINYGLTF_TEXTURE_WRAP_REPEAT);
    }
}

TEST(GltfTextures, MissingOrUnreadableImagesAreReported) {
    std::string tga = testing::TempDir() + "picture.tga";
    // One file holds plain text under a .tga name and the other path does not exist; neither must
    // produce a texture.
    std::ofstream(tga, std::ios::binary) << "not a picture glTF can hold";
    for (const std::string& file : {tga, testing::TempDir() + "absent.png"}) {
        SCOPED_TRACE(file);
        SceneFixture f;
        TexturedTriangle(f, file);
        f.WriteAndRead("untextured.glb");
        EXPECT_TRUE(f.model.textures.empty());
        // The material still records the path in its extras under textureFile, and a note names
        // the texture.
        EXPECT_EQ(f.model.materials.at(0).extras.Get("textureFile").Get<std::string>(), file);
        EXPECT_TRUE(f.Noted("texture \"Picture\""));
    }
}

}  // namespace
