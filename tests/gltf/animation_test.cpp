// Takes: keys copied where glTF's interpolation is the curve's own, the
// rest resampled within the stated bound, quaternion signs continuous, and
// the animated world transforms equal the scene model's at any time.
#include <gtest/gtest.h>

#include "animation/kfcurve.h"
#include "tests/gltf/gltf_animation.h"
#include "tests/gltf/gltf_scene_fixture.h"

namespace {

using gltftest::SceneFixture;
using V = KgeTVector;

// Converts seconds to ticks and truncates any fraction of a tick.
KTime Sec(double s) {
    return KTime(int64_t(s * double(KTime::kTicksPerSecond)));
}

// Appends each key at index KeyGetCount(), so keys land in the order listed, all with the same
// interpolation.
void Keys(KFbxNode* node, KFbxNode::EChannel channel, int axis,
          std::initializer_list<std::pair<double, float>> keys, uint32_t interpolation) {
    KFCurve* curve = node->GetTransformCurve(channel, axis, true);
    ASSERT_NE(curve, nullptr);
    // Constant keys hold their own value (the constant-mode bits clear).
    uint32_t mode = interpolation == KFCURVE_INTERPOLATION_CONSTANT ? KFCURVE_CONSTANT_STANDARD
                                                                    : KFCURVE_TANGENT_AUTO;
    for (const auto& [t, v] : keys)
        curve->KeySet(curve->KeyGetCount(), Sec(t), v, interpolation, mode);
}

// Members initialize in declaration order, so Stretch exists before Leaning is added as its child.
struct AnimatedScene : SceneFixture {
    KFbxNode* slide = AddNode("Slide");
    KFbxNode* grow = AddNode("Grow");
    KFbxNode* spin = AddNode("Spin");
    KFbxNode* tick = AddNode("Tick");
    KFbxNode* pivoted = AddNode("Pivoted");
    KFbxNode* stretch = AddNode("Stretch");
    KFbxNode* leaning = AddNode("Leaning", stretch);

    // One take, Move, spans 0 to 2 s and is made current before any key is written; each node in
    // `all` gets a take node of that name first.
    AnimatedScene() {
        pivoted->SetRotationPivot(KFbxNode::eSOURCE_SET, V(1, 0, 0));
        leaning->SetDefaultR(V(0, 0, 30));
        leaning->SetDefaultT(V(1, 1, 0));
        KFbxNode* all[] = {slide, grow, spin, tick, pivoted, stretch, leaning};
        for (KFbxNode* n : all) n->CreateTakeNode("Move");
        KFbxTakeInfo info;
        info.mName = "Move";
        info.mLocalTimeSpan.Set(Sec(0), Sec(2));
        scene->SetTakeInfo(info);
        scene->SetCurrentTake("Move");
        const uint32_t kLinear = KFCURVE_INTERPOLATION_LINEAR, kCubic = KFCURVE_INTERPOLATION_CUBIC,
                       kStep = KFCURVE_INTERPOLATION_CONSTANT;
        // Slide's X and Z keys share their times, Grow's three scale axes share cubic key times,
        // Spin mixes a cubic Y with a linear X, Tick steps through 90-degree keys, and Pivoted and
        // Stretch rotate or scale linearly. The expectations below follow from these keys.
        Keys(slide, KFbxNode::eTranslation, 0, {{0, 0}, {1, 5}, {2, 1}}, kLinear);
        Keys(slide, KFbxNode::eTranslation, 2, {{0, 1}, {1, 1}, {2, 3}}, kLinear);
        for (int a = 0; a < 3; ++a)
            Keys(grow, KFbxNode::eScaling, a, {{0, 1}, {0.5, 2.0f + a}, {1.7, 0.5}}, kCubic);
        Keys(spin, KFbxNode::eRotation, 1, {{0, 0}, {2, 720}}, kCubic);
        Keys(spin, KFbxNode::eRotation, 0, {{0, 10}, {1, 80}, {2, 10}}, kLinear);
        Keys(tick, KFbxNode::eRotation, 2, {{0, 0}, {0.5, 90}, {1, 180}, {1.5, 270}}, kStep);
        Keys(pivoted, KFbxNode::eRotation, 2, {{0, 0}, {2, 90}}, kLinear);
        Keys(stretch, KFbxNode::eScaling, 0, {{0, 1}, {2, 3}}, kLinear);
    }

    // Scans the first animation's channels for the node's index and the target path, and returns
    // that channel's sampler, or null when no channel matches.
    const tinygltf::AnimationSampler* SamplerOf(const std::string& node, const char* path) {
        int index = Find(node);
        for (const auto& ch : model.animations.at(0).channels)
            if (ch.target_node == index && ch.target_path == path)
                return &model.animations[0].samplers[size_t(ch.sampler)];
        return nullptr;
    }
};

TEST(GltfAnimation, KeysCopiedWhereTheyMapAndWorldsMatchBetweenFrames) {
    AnimatedScene s;
    s.WriteAndRead("moving.glb");
    ASSERT_EQ(s.model.animations.size(), 1u);
    EXPECT_EQ(s.model.animations[0].name, "Move");
    const struct {
        const char* node;
        const char* path;
        const char* interpolation;
        size_t keys;  // 0: resampled
    } expected[] = {
        {"Slide", "translation", "LINEAR", 3},   {"Grow", "scale", "CUBICSPLINE", 3},
        {"Spin", "rotation", "LINEAR", 0},       {"Tick", "rotation", "STEP", 4},
        {"Pivoted", "translation", "LINEAR", 0}, {"Leaning:inherit", "scale", "LINEAR", 0}};
    // Rows with a key count expect keys copied one for one. Spin, Pivoted's translation and
    // Leaning's inherited scale expect resampling, each found by the name and path given.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.node);
        const tinygltf::AnimationSampler* sampler = s.SamplerOf(e.node, e.path);
        ASSERT_NE(sampler, nullptr);
        EXPECT_EQ(sampler->interpolation, e.interpolation);
        size_t count = s.model.accessors[size_t(sampler->input)].count;
        if (e.keys) {
            EXPECT_EQ(count, e.keys);
        } else {
            // Over 2 s at 30 per second, with both ends included, that is 2 * 30 + 1 = 61 samples.
            EXPECT_GE(count, 61u);  // at least 30 per second over 2 s
        }
    }
    // Signs kept continuous: a spin of two turns never jumps to -q.
    std::vector<float> q = gltftest::Floats(s.model, s.SamplerOf("Spin", "rotation")->output);
    // Each sample is four floats, so step i takes a four-component dot product with the sample
    // before it.
    for (size_t i = 4; i < q.size(); i += 4)
        EXPECT_GE(q[i] * q[i - 4] + q[i + 1] * q[i - 3] + q[i + 2] * q[i - 2] + q[i + 3] * q[i - 1],
                  0.0f);
    // At 30 frames per second, and between them at 240.
    EXPECT_LE(gltftest::AnimationError(*s.scene, s.model, s.model.animations[0], 30.0), 1e-4);
    // Sampling at 240 per second also checks the times between the 30-per-second samples.
    EXPECT_LE(gltftest::AnimationError(*s.scene, s.model, s.model.animations[0], 240.0), 1e-4);
}

// A take whose node has no curves yields no glTF animation, only a note that names the take.
TEST(GltfAnimation, TakesWithoutKeysAreReported) {
    SceneFixture f;
    f.AddNode("Still")->CreateTakeNode("Empty");
    KFbxTakeInfo info;
    info.mName = "Empty";
    f.scene->SetTakeInfo(info);
    f.WriteAndRead("still.glb");
    EXPECT_TRUE(f.model.animations.empty());
    EXPECT_TRUE(f.Noted("take \"Empty\": no keys"));
}

}  // namespace
