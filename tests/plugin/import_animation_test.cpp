// Keyed animation through the module: sample counts and times, units, and
// which takes and objects get keys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "plugin/fdvaluefunctor.h"
#include "plugin/host/vxprotocol.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxlayer.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnodeattribute.h"
#include "tests/plugin/import_fixture.h"

namespace {

// This is a float copy of kFDPi, so radian values compare exactly with EXPECT_FLOAT_EQ against the
// float key points.
const float kPi = static_cast<float>(kFDPi);

// Keeps the track's keys of one kind, such as position, rotation or scale, in their track order.
std::vector<const VxHostKey*> KeysOfKind(const VxMemoryHost& host, int track, uint32_t kind) {
    std::vector<const VxHostKey*> out;
    for (const VxHostKey* k : TrackKeys(host, track))
        if (k->kind == kind) out.push_back(k);
    return out;
}

// Returns -1 when no host node has the name. The host also holds -1 for a node that got no
// transform track, as UnanimatedNodesGetNoKeys expects.
int TransformTrack(const VxMemoryHost& host, const std::u16string& node) {
    const int n = HostNodeNamed(host, node);
    return n < 0 ? -1 : host.scene.nodes[static_cast<size_t>(n)].transformTrack;
}

TEST(ImportAnimation, TranslationSamplesFollowTheRate) {
    const struct {
        const char* what;
        std::vector<double> times;
        std::vector<std::string> options;
        size_t count;
        float first, last;
    } cases[] = {
        {"one second at 30", {0.0, 1.0}, {}, 31, 0.0f, 1.0f},
        {"1.01 s: the last 0.01 s is not sampled", {0.0, 1.01}, {}, 31, 0.0f, 1.0f},
        {"starting at 2 s", {2.0, 3.0}, {}, 31, 2.0f, 3.0f},
        {"f_FPS 1000", {0.0, 1.0}, {"f_FPS=1000"}, 1001, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FbxFixture f;
        KFbxNode* node = f.AddNode("N");
        node->SetDefaultR(KgeTVector(0, 90, 0));
        node->SetDefaultS(KgeTVector(2, 2, 2));
        f.AddTake("Take 001");
        // The curve runs from 0 to 10 over c.times, so the first sampled position must be 0
        // wherever the take starts.
        f.Keys(node, "Take 001", 0, 0, c.times, {0.0f, 10.0f});
        LoadedPlugin p;
        ASSERT_EQ(ImportInto(p, f.Write(), c.options), 1u);
        const int track = TransformTrack(p.host, u"N");
        ASSERT_GE(track, 0);
        // The only take becomes range 0.
        EXPECT_EQ(p.host.scene.tracks[static_cast<size_t>(track)].range, 0);
        const auto positions = KeysOfKind(p.host, track, kVXKeyPosition);
        ASSERT_EQ(positions.size(), c.count);
        EXPECT_FLOAT_EQ(positions.front()->time, c.first);
        EXPECT_FLOAT_EQ(positions.back()->time, c.last);
        EXPECT_FLOAT_EQ(positions.front()->point.x, 0.0f);
        // Groups without keys get one key at 0 with the node's own value.
        const auto rotations = KeysOfKind(p.host, track, kVXKeyRotation);
        ASSERT_EQ(rotations.size(), 1u);
        EXPECT_EQ(rotations[0]->time, 0.0f);
        // The default rotation of 90 degrees about Y is written in radians, as π/2.
        EXPECT_FLOAT_EQ(rotations[0]->point.y, kPi / 2);
        const auto scales = KeysOfKind(p.host, track, kVXKeyScale);
        ASSERT_EQ(scales.size(), 1u);
        // The default scale of 2 on every axis reaches the single scale key unchanged.
        EXPECT_EQ(scales[0]->point.z, 2.0f);
    }
}

// Both keys are 180 degrees, so every one of the 31 samples over one second must hold π radians.
TEST(ImportAnimation, RotationKeysAreInRadians) {
    FbxFixture f;
    KFbxNode* node = f.AddNode("N");
    f.AddTake("Spin");
    f.Keys(node, "Spin", 1, 2, {0.0, 1.0}, {180.0f, 180.0f});
    LoadedPlugin p;
    ASSERT_EQ(ImportInto(p, f.Write()), 1u);
    const auto rotations = KeysOfKind(p.host, TransformTrack(p.host, u"N"), kVXKeyRotation);
    ASSERT_EQ(rotations.size(), 31u);
    for (const VxHostKey* k : rotations) EXPECT_FLOAT_EQ(k->point.z, kPi);
}

// Still has no curves in the take, so only Moving gets a transform track.
TEST(ImportAnimation, UnanimatedNodesGetNoKeys) {
    FbxFixture f;
    KFbxNode* moving = f.AddNode("Moving");
    f.AddNode("Still");
    f.AddTake("Take 001");
    f.Keys(moving, "Take 001", 0, 1, {0.0, 1.0}, {0.0f, 1.0f});
    LoadedPlugin p;
    ASSERT_EQ(ImportInto(p, f.Write()), 1u);
    EXPECT_GE(TransformTrack(p.host, u"Moving"), 0);
    EXPECT_EQ(TransformTrack(p.host, u"Still"), -1);
}

// A one-curve channel of a take root, keyed linearly.
void KeyChannel(KFCurveNode* root, const char* channel, const char* component,
                std::vector<double> times, std::vector<float> values) {
    // Looks up the channel under the take root, and then its component when one is given. The
    // ASSERTs return from this void helper early, so no keys are set when a lookup fails.
    KFCurveNode* node = root->FindChild(channel);
    ASSERT_NE(node, nullptr) << channel;
    if (component != nullptr) node = node->FindChild(component);
    ASSERT_NE(node, nullptr) << component;
    SetLinearKeys(node->GetCurve(), times, values);
}

// The index from FindTakeNode is passed straight to GetTakeNode, so the named take must already
// exist on the container.
KFCurveNode* TakeRoot(KFbxTakeNodeContainer& container, const char* take) {
    return container.GetTakeNode(container.FindTakeNode(take))->GetKFCurveNode();
}

// Goes from the named host node to its object, then looks up the track by number in that object's
// map. It returns nullptr when either the node or the track is absent, which is how the tests
// check that a channel got no track.
const VxHostTrack* ObjectTrack(const VxMemoryHost& host, const std::u16string& node,
                               uint32_t number) {
    const int n = HostNodeNamed(host, node);
    if (n < 0) return nullptr;
    const VxHostObject& o =
        host.scene.objects[static_cast<size_t>(host.scene.nodes[static_cast<size_t>(n)].object)];
    const auto it = o.tracks.find(number);
    return it != o.tracks.end() ? &host.scene.tracks[static_cast<size_t>(it->second)] : nullptr;
}

// Intensity keyed 100 to 50 must arrive as 1.0 to 0.5, so the value is divided by 100. Roll keyed
// at 90 degrees must arrive as π/2. Cone angle and field of view are left unkeyed, so they must
// get no track.
TEST(ImportAnimation, LightAndCameraChannelsChangeUnits) {
    FbxFixture f;
    f.AddNode("Light", f.Manager().CreateKFbxLight());
    f.AddNode("Camera", f.Manager().CreateKFbxCamera());
    f.AddTake("Take 001");
    KFCurveNode* light = TakeRoot(*f.Manager().FindNode("Light"), "Take 001");
    KeyChannel(light, "Intensity", nullptr, {0.0, 1.0}, {100.0f, 50.0f});
    KeyChannel(light, "Color", "Y", {0.0, 0.5}, {1.0f, 0.0f});
    KFCurveNode* camera = TakeRoot(*f.Manager().FindNode("Camera"), "Take 001");
    KeyChannel(camera, "Roll", nullptr, {0.0, 1.0}, {90.0f, 90.0f});
    LoadedPlugin p;
    ASSERT_EQ(ImportInto(p, f.Write()), 1u);

    const VxHostTrack* intensity = ObjectTrack(p.host, u"Light", kVXTrackLightIntensity);
    ASSERT_NE(intensity, nullptr);
    // Keys at 0 and 1 s give 31 samples at 30 per second.
    ASSERT_EQ(intensity->keys.size(), 31u);
    EXPECT_FLOAT_EQ(p.host.scene.keys[static_cast<size_t>(intensity->keys.front())].value, 1.0f);
    EXPECT_FLOAT_EQ(p.host.scene.keys[static_cast<size_t>(intensity->keys.back())].value, 0.5f);
    const VxHostTrack* colour = ObjectTrack(p.host, u"Light", kVXTrackLightColour);
    ASSERT_NE(colour, nullptr);
    // Colour Y is keyed only over 0 to 0.5 s, which is frames 0 to 15, so 16 samples.
    EXPECT_EQ(colour->keys.size(), 16u);
    EXPECT_EQ(ObjectTrack(p.host, u"Light", kVXTrackLightConeAngle), nullptr);
    const VxHostTrack* roll = ObjectTrack(p.host, u"Camera", kVXTrackCameraRoll);
    ASSERT_NE(roll, nullptr);
    EXPECT_FLOAT_EQ(p.host.scene.keys[static_cast<size_t>(roll->keys.front())].value, kPi / 2);
    EXPECT_EQ(ObjectTrack(p.host, u"Camera", kVXTrackCameraFov), nullptr);
}

// A take named "Default" is the scene's unanimated state: neither node nor
// material keys come from it, however its curves are keyed.
TEST(ImportAnimation, TheDefaultTakeIsNeverAnimated) {
    // Both the node and the material are keyed in Default and in Walk with different spans. The
    // counts tell which take supplied the keys: Walk's 2 s and 0.5 s rather than Default's 1 s.
    FbxFixture f;
    KFbxMesh* cube = MakeCubeMesh(f.Manager());
    KFbxMaterial* material = f.Manager().CreateKFbxMaterial("Paint");
    cube->AddMaterial(material);
    KFbxLayerElementMaterial* element = cube->GetLayer(0)->CreateMaterials();
    element->SetMappingMode(KFbxLayerElement::eALL_SAME);
    element->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
    element->GetIndexArray().Add(0);
    KFbxNode* node = f.AddNode("Cube", cube);
    f.AddTake("Default");
    f.AddTake("Walk");
    f.Keys(node, "Default", 0, 0, {0.0, 1.0}, {0.0f, 1.0f});
    f.Keys(node, "Walk", 0, 0, {0.0, 2.0}, {0.0f, 1.0f});
    const double grey[3] = {0.5, 0.5, 0.5};
    // This adds a Diffuse vector channel with a grey default, so that KeyChannel can find its X
    // component.
    KFbxAddVectorChannel(material->GetDefaultTakeNode()->GetKFCurveNode(), "Diffuse", grey);
    KeyChannel(material->GetDefaultTakeNode()->GetKFCurveNode(), "Diffuse", "X", {0.0, 1.0},
               {0.0f, 1.0f});
    // The material has only its default take until Walk is added here; TakeRoot needs Walk to
    // exist.
    material->AddTakeNode("Walk");
    KFCurveNode* walk = TakeRoot(*material, "Walk");
    KFbxAddVectorChannel(walk, "Diffuse", grey);
    KeyChannel(walk, "Diffuse", "X", {0.0, 0.5}, {0.0f, 1.0f});
    LoadedPlugin p;
    ASSERT_TRUE(ImportInProcess(p, f).ok);

    // There are two ranges, one per take. The first range holds no tracks and every key belongs to
    // range 1, so nothing was keyed from Default.
    ASSERT_EQ(p.host.scene.ranges.size(), 2u);
    ASSERT_EQ(p.host.scene.ranges[1].name, u"Walk");
    EXPECT_TRUE(p.host.scene.ranges[0].tracks.empty());
    for (const VxHostKey& key : p.host.scene.keys) EXPECT_EQ(key.range, 1);
    const auto positions = KeysOfKind(p.host, TransformTrack(p.host, u"Cube"), kVXKeyPosition);
    // Walk's 2 s at 30 per second gives frames 0 to 60, which is 61 position keys.
    EXPECT_EQ(positions.size(), 61u);
    ASSERT_EQ(p.host.scene.materials.size(), 1u);
    const auto& tracks = p.host.scene.materials[0].tracks;
    ASSERT_EQ(tracks.count(kVXMaterialDiffuse), 1u);
    // 16 keys match Walk's 0 to 0.5 s diffuse curve; the Default curve over 1 s would have given
    // 31.
    EXPECT_EQ(p.host.scene.tracks[static_cast<size_t>(tracks.at(kVXMaterialDiffuse))].keys.size(),
              16u);
}

}  // namespace
