// Export of keyed animation per animation range, and of skins as links.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "plugin/fdvaluefunctor.h"
#include "plugin/host/vxprotocol.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxlink.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxtexture.h"
#include "tests/plugin/export_fixture.h"

namespace {

// The curve of a channel (and component) in a container's take node of that name.
KFCurve* TakeCurve(KFbxTakeNodeContainer& container, const char* take, const char* channel,
                   const char* component = nullptr, const char* sub = nullptr) {
    // A negative index means the container has no take node of that name, so the result is null.
    // Each later name narrows one level only if the level above was found; for example ("Walk",
    // "Transform", "T", "X") goes Transform, then T, then X, and any missing level yields null
    // rather than the curve of a shallower node.
    const int index = container.FindTakeNode(take);
    if (index < 0) return nullptr;
    KFCurveNode* node = container.GetTakeNode(index)->GetKFCurveNode()->FindChild(channel);
    if (node != nullptr && component != nullptr) node = node->FindChild(component);
    if (node != nullptr && sub != nullptr) node = node->FindChild(sub);
    return node != nullptr ? node->GetCurve() : nullptr;
}

// Keys of a curve that may be missing.
int KeyCount(const KFCurve* curve) {
    // Lets a test treat a missing curve and an empty one alike, both counting as zero keys.
    return curve != nullptr ? curve->KeyGetCount() : 0;
}

// Names come back in the container's own order, so ElementsAre checks both which take nodes exist
// and their order.
std::vector<std::string> TakeNodeNames(KFbxTakeNodeContainer& container) {
    std::vector<std::string> names;
    for (int i = 0; i < container.GetTakeNodeCount(); ++i)
        names.push_back(container.GetTakeNodeName(i));
    return names;
}

// One quarter turn is keyed three ways, at 0, 1 and 2 seconds: as Euler angles about X, as an
// angle-axis turn about Y, and as a quaternion whose third component carries the sine of the half
// angle. Each must come out as 90 degrees on its own axis, while a separate position key checks
// that TCB tangents survive.
TEST(ExportAnimation, RotationKeysOfEveryFormBecomeDegrees) {
    LoadedPlugin p;
    HostBuilder b(p.host);
    VXScene* node = b.Node("Spinner");
    VXAnimRange* walk = b.Range(u"Walk");
    const float half = static_cast<float>(kFDPi / 2);
    const POINT3D euler = {half, 0.0f, 0.0f};
    VXKey::SetPoint::Call(b.TransformKey(node, walk, kVXKeyRotation, 0.0f), &euler);
    const ANGLEAXIS aa = {half, {0.0f, 1.0f, 0.0f}};
    VXKey::SetAngleAxis::Call(b.TransformKey(node, walk, kVXKeyRotation, 1.0f), &aa);
    const QUAT q(0.0f, 0.0f, std::sin(half / 2), std::cos(half / 2));
    VXKey::SetQuat::Call(b.TransformKey(node, walk, kVXKeyRotation, 2.0f), &q);
    const POINT3D position = {1.0f, 2.0f, 3.0f};
    VXKey* moved = b.TransformKey(node, walk, kVXKeyPosition, 0.5f);
    VXKey::SetPoint::Call(moved, &position);
    const float tangent[3] = {0.1f, 0.2f, 0.3f};  // continuity, tension, bias
    VXKey::SetTangent::Call(moved, tangent);

    ToolkitScene out;
    ASSERT_TRUE(ExportInProcess(p, out).ok);
    KFbxNode* exported = out.Node("Spinner");
    // Row k is the expected Euler triple of key k in degrees and column c an axis; pi/2 radians
    // gives 90, and every other entry stays 0.
    const double expected[3][3] = {{90, 0, 0}, {0, 90, 0}, {0, 0, 90}};
    for (int c = 0; c < 3; ++c) {
        KFCurve* curve =
            TakeCurve(*exported, "Walk", "Transform", "R", KFCurveNodeComponentName(c));
        ASSERT_NE(curve, nullptr);
        // Every rotation key writes all three axis curves, including the components that stay
        // zero, so each curve holds three keys.
        ASSERT_EQ(curve->KeyGetCount(), 3);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(curve->KeyGetValue(k), expected[k][c], 1e-3)
                << "key " << k << " axis " << c;
    }
    KFCurve* x = TakeCurve(*exported, "Walk", "Transform", "T", "X");
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->KeyGetCount(), 1);
    // The position key sits at 0.5 seconds with X equal to 1; its Y and Z curves are not checked
    // here.
    const KFCurveKey key = x->KeyGet(0);
    EXPECT_FLOAT_EQ(key.GetValue(), 1.0f);
    EXPECT_DOUBLE_EQ(key.GetTime().GetSecondDouble(), 0.5);
    EXPECT_EQ(key.GetInterpolation(), KFCURVE_INTERPOLATION_CUBIC);
    // Masked, since the mode may carry other bits beside the TCB flag.
    EXPECT_EQ(key.GetTangentMode() & KFCURVE_TANGENT_TCB, KFCURVE_TANGENT_TCB);
    // The toolkit's slot order differs from the host's: slot 0 receives the host's second value
    // 0.2 and slot 1 the host's first value 0.1.
    EXPECT_FLOAT_EQ(key.GetDataFloat(0), 0.2f);  // tension
    EXPECT_FLOAT_EQ(key.GetDataFloat(1), 0.1f);  // continuity
    EXPECT_FLOAT_EQ(key.GetDataFloat(2), 0.3f);  // bias
}

// Two ranges with keys on one node, Walk with one position key and Run with two; each range gets a
// take node named after it, after the Default take node, holding only its own keys.
TEST(ExportAnimation, EachRangeHasItsOwnTakeNodeAndKeys) {
    LoadedPlugin p;
    HostBuilder b(p.host);
    VXScene* node = b.Node("Mover");
    VXAnimRange* walk = b.Range(u"Walk");
    VXAnimRange* run = b.Range(u"Run");
    const POINT3D one = {1, 1, 1}, two = {2, 2, 2};
    VXKey::SetPoint::Call(b.TransformKey(node, walk, kVXKeyPosition, 0.0f), &one);
    VXKey::SetPoint::Call(b.TransformKey(node, run, kVXKeyPosition, 1.0f), &two);
    VXKey::SetPoint::Call(b.TransformKey(node, run, kVXKeyPosition, 2.0f), &one);
    ToolkitScene out;
    ASSERT_TRUE(ExportInProcess(p, out).ok);
    KFbxNode* exported = out.Node("Mover");
    EXPECT_THAT(TakeNodeNames(*exported), ::testing::ElementsAre("Default", "Walk", "Run"));
    EXPECT_EQ(TakeCurve(*exported, "Walk", "Transform", "T", "X")->KeyGetCount(), 1);
    EXPECT_EQ(TakeCurve(*exported, "Run", "Transform", "T", "X")->KeyGetCount(), 2);
    // The Default take node gets no transform keys here; KeyCount accepts either a missing or an
    // empty curve.
    EXPECT_EQ(KeyCount(TakeCurve(*exported, "Default", "Transform", "T", "X")), 0);
}

// Range First has no keys on this node, so only Second adds a take node; the scale key (2, 2, 2)
// shows up as 2 on the S Y curve.
TEST(ExportAnimation, KeysOnlyInTheSecondRangeAddOneTakeNode) {
    LoadedPlugin p;
    HostBuilder b(p.host);
    VXScene* node = b.Node("Late");
    b.Range(u"First");
    VXAnimRange* second = b.Range(u"Second");
    const POINT3D s = {2, 2, 2};
    VXKey::SetPoint::Call(b.TransformKey(node, second, kVXKeyScale, 1.0f), &s);
    ToolkitScene out;
    ASSERT_TRUE(ExportInProcess(p, out).ok);
    EXPECT_THAT(TakeNodeNames(*out.Node("Late")), ::testing::ElementsAre("Default", "Second"));
    EXPECT_FLOAT_EQ(TakeCurve(*out.Node("Late"), "Second", "Transform", "S", "Y")->KeyGetValue(0),
                    2.0f);
}

// Keys bound to a range named Default land in the Default take node; there the position key is
// dropped while the light's keys stay.
TEST(ExportAnimation, DefaultRangeKeepsLightCurvesButNoTransformCurves) {
    LoadedPlugin p;
    HostBuilder b(p.host);
    VXScene* node = b.Node("Lamp");
    VXLight* light = b.Light(node, kVXLightSpot);
    VXAnimRange* range = b.Range(u"Default");
    const POINT3D position = {1, 2, 3};
    VXKey::SetPoint::Call(b.TransformKey(node, range, kVXKeyPosition, 0.0f), &position);
    VXKey::SetFloat::Call(b.ChannelKey(light, kVXTrackLightIntensity, range, 0.0f), 0.5f);
    VXKey::SetFloat::Call(b.ChannelKey(light, kVXTrackLightConeAngle, range, 1.0f),
                          static_cast<float>(kFDPi / 2));
    const POINT3D red = {1, 0, 0};
    VXKey::SetPoint::Call(b.ChannelKey(light, kVXTrackLightColour, range, 0.0f), &red);
    ToolkitScene out;
    ASSERT_TRUE(ExportInProcess(p, out).ok);
    KFbxNode* exported = out.Node("Lamp");
    EXPECT_EQ(KeyCount(TakeCurve(*exported, "Default", "Transform", "T", "X")), 0);
    KFCurve* intensity = TakeCurve(*exported, "Default", "Intensity");
    KFCurve* cone = TakeCurve(*exported, "Default", "Cone angle");
    KFCurve* red0 = TakeCurve(*exported, "Default", "Color", "X");
    ASSERT_TRUE(intensity != nullptr && cone != nullptr && red0 != nullptr);
    ASSERT_EQ(intensity->KeyGetCount(), 1);
    // Host intensity 0.5 is written as 50, a factor of 100.
    EXPECT_NEAR(intensity->KeyGetValue(0), 50.0, 1e-4);
    ASSERT_EQ(cone->KeyGetCount(), 1);
    // The cone angle key of pi/2 radians becomes 90 degrees.
    EXPECT_NEAR(cone->KeyGetValue(0), 90.0, 1e-4);
    ASSERT_EQ(red0->KeyGetCount(), 1);
    EXPECT_FLOAT_EQ(red0->KeyGetValue(0), 1.0f);
}

// Keys on material and texture channels go to take nodes of the exported material and texture
// rather than of the node. All six quads use one material, so the mesh ends with exactly one
// material and one texture.
TEST(ExportAnimation, MaterialAndTextureChannelsGoToTheirOwnTakeNodes) {
    LoadedPlugin p;
    HostBuilder b(p.host);
    VXMesh* host = b.Mesh(b.Node("Cube"), kHostCubeVertices, kHostCubeQuads);
    VXMaterial* material = b.Material("Glow");
    b.Texture(material, 0, "glow.png", 0);
    for (uint32_t q = 0; q < 6; ++q) host->polygonMaterials[q] = material;
    VXAnimRange* range = b.Range(u"Pulse");
    VXKey::SetFloat::Call(b.ChannelKey(material, kVXMaterialOpacity, range, 0.0f), 0.25f);
    const POINT3D green = {0, 1, 0};
    VXKey::SetPoint::Call(b.ChannelKey(material, kVXMaterialDiffuse, range, 1.0f), &green);
    VXKey::SetFloat::Call(b.ChannelKey(material, VXTextureValue(0, kVXTextureAngle), range, 0.0f),
                          static_cast<float>(kFDPi));
    const float scaleV = 3.0f;
    // Scale V is set as a plain value, not keyed, so the take's Scaling Y curve must carry it as
    // its default.
    VXMaterial::SetValue::Call(material, VXTextureValue(0, kVXTextureScaleV), &scaleV,
                               kVXTypeFloat);
    VXKey::SetFloat::Call(b.ChannelKey(material, VXTextureValue(0, kVXTextureScaleU), range, 0.0f),
                          2.0f);
    ToolkitScene out;
    ASSERT_TRUE(ExportInProcess(p, out).ok);
    KFbxMesh* mesh = out.Node("Cube")->GetMesh();
    ASSERT_TRUE(mesh != nullptr && mesh->GetMaterialCount() == 1 && mesh->GetTextureCount() == 1);
    KFbxMaterial& m = *mesh->GetMaterial(0);
    ASSERT_NE(TakeCurve(m, "Pulse", "Opacity"), nullptr);
    EXPECT_FLOAT_EQ(TakeCurve(m, "Pulse", "Opacity")->KeyGetValue(0), 0.25f);
    EXPECT_FLOAT_EQ(TakeCurve(m, "Pulse", "Diffuse", "Y")->KeyGetValue(0), 1.0f);
    KFCurve* angle = TakeCurve(*mesh->GetTexture(0), "Pulse", "Rotation", "Z");
    ASSERT_NE(angle, nullptr);
    // A keyed texture angle of pi radians is written as 180 degrees on the Rotation Z curve.
    EXPECT_NEAR(angle->KeyGetValue(0), 180.0, 1e-3);
    // A component without keys keeps the texture's own value in the take.
    KFCurve* scaleY = TakeCurve(*mesh->GetTexture(0), "Pulse", "Scaling", "Y");
    ASSERT_NE(scaleY, nullptr);
    EXPECT_EQ(scaleY->KeyGetCount(), 0);
    EXPECT_FLOAT_EQ(scaleY->GetDefaultValue(), 3.0f);
    // The unkeyed diffuse X component likewise defaults to the exported material's own diffuse red
    // value.
    EXPECT_FLOAT_EQ(TakeCurve(m, "Pulse", "Diffuse", "X")->GetDefaultValue(),
                    static_cast<float>(m.GetDiffuse()[0]));
}

// Intensity is keyed at 0, 1, 1 and 2 seconds, each key's value equal to its time.
TEST(ExportAnimation, AKeyOutOfTimeOrderIsDroppedAlone) {
    LoadedPlugin p;
    HostBuilder b(p.host);
    VXScene* node = b.Node("Jumpy");
    VXAnimRange* range = b.Range(u"Walk");
    VXLight* light = b.Light(node, kVXLightPoint);
    // The host answers keys in time order; two keys at one time cannot both stay.
    for (const float t : {0.0f, 1.0f, 1.0f, 2.0f})
        VXKey::SetFloat::Call(b.ChannelKey(light, kVXTrackLightIntensity, range, t), t);
    ToolkitScene out;
    ASSERT_TRUE(ExportInProcess(p, out).ok);
    KFCurve* intensity = TakeCurve(*out.Node("Jumpy"), "Walk", "Intensity");
    ASSERT_NE(intensity, nullptr);
    // Only the second key at 1 second is lost: four keys minus one leaves three, and the key after
    // it at 2 seconds is kept.
    EXPECT_EQ(intensity->KeyGetCount(), 3);
}

// Skins ------------------------------------------------------------------------------------------

TEST(ExportSkin, AVertexWithTwoBonesIsInBothLinks) {
    // Vertex 0 is bound to Upper with weight 1 and vertex 1 split 0.25 to Upper and 0.75 to Lower,
    // where Lower is a child of Upper. Each bone becomes one link holding the vertices it weights.
    LoadedPlugin p;
    HostBuilder b(p.host);
    VXScene* upper = b.Node("Upper");
    VXScene* lower = b.Node("Lower", upper);
    b.Bone(upper);
    b.Bone(lower);
    VXScene* body = b.Node("Body");
    b.Mesh(body, kHostCubeVertices, kHostCubeQuads);
    VXSkin* skin = b.Skin(body);
    ASSERT_NE(skin, nullptr);
    VXSkin::AddWeight::Call(skin, 0, upper, 1.0f);
    VXSkin::AddWeight::Call(skin, 1, upper, 0.25f);
    VXSkin::AddWeight::Call(skin, 1, lower, 0.75f);
    std::vector<POINT3D> bind = kHostCubeVertices;
    // The bind vertices are the cube moved 10 along X; the exported control point 0 at X = 10
    // shows that the mesh takes its points from them rather than from the mesh vertex at the
    // origin.
    for (POINT3D& v : bind) v.x += 10.0f;
    VXSkin::SetBindVertices::Call(skin, bind.data(), static_cast<uint32_t>(bind.size()));
    VXSkin::Finish::Call(skin);

    ToolkitScene out;
    ASSERT_TRUE(ExportInProcess(p, out).ok);
    KFbxMesh* mesh = out.Node("Body")->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetLinkCount(), 2);
    KFbxLink* first = mesh->GetLink(0);
    KFbxLink* second = mesh->GetLink(1);
    EXPECT_EQ(first->GetLink(), out.Node("Upper"));
    EXPECT_EQ(second->GetLink(), out.Node("Lower"));
    EXPECT_EQ(first->GetLinkMode(), KFbxLink::eTOTAL1);
    // Upper's link lists vertices 0 and 1 in that order, with weights 1 and 0.25; Lower's lists
    // only vertex 1 with 0.75.
    ASSERT_EQ(first->GetControlPointIndicesCount(), 2);
    EXPECT_EQ(first->GetControlPointIndices()[1], 1);
    EXPECT_DOUBLE_EQ(first->GetControlPointWeights()[1], 0.25);
    ASSERT_EQ(second->GetControlPointIndicesCount(), 1);
    EXPECT_EQ(second->GetControlPointIndices()[0], 1);
    EXPECT_DOUBLE_EQ(second->GetControlPointWeights()[0], 0.75);
    // The link's transform matrix equals a default-constructed KgeMatrix44.
    EXPECT_EQ(second->GetTransformMatrix(), KgeMatrix44());
    EXPECT_DOUBLE_EQ(mesh->GetControlPoints()[0][0], 10.0);
}

}  // namespace
