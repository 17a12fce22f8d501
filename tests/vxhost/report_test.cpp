// What `vxhost import` shows of the host scene: the printed report and the
// rendered picture.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "tests/vxhost/fakeimport.h"
#include "vxhost/render.h"
#include "vxhost/report.h"

namespace {

TEST(Report, ShowsTheTreeObjectsMaterialsAndRanges) {
    VxMemoryHost host;
    ASSERT_EQ(FakeImport(host).Run(), "");
    const std::string expected = R"(scene
  ambient colour 0.1 0.2 0.3
nodes: 6
  node "Root"
    transform: translation 0 0 0, rotation 0 0 0, scaling 1 1 1
    node "Cube"
      transform: translation 0 0 0, rotation 0 0 0, scaling 1 1 1
      vx_mesh: 8 vertices, 6 polygons, 24 corners, 6 normals (indexed per corner), 1 UV channels [0: 4 coordinates, indexed], 8 colours with alpha (indexed per corner), 2 materials
        vx_skin: 8 weights on 2 bones ["Bone1": 4] ["Knochen_ä": 4], bind pose of 8 vertices, finished
      transform track: 5 keys, pivot 0 0 0
    node "Lamp"
      transform: translation 0 5 0, rotation 0 0 0, scaling 1 1 1
      vx_light: spot, colour 1 0.9 0.8, intensity 0.5, cone angle 45 degrees
        track 401: 2 keys
    node "Cam"
      transform: translation 1 4 12, rotation 0 0 0, scaling 1 1 1
      roll: 5.72958 degrees
      vx_camera: eye 0 0 0, local point 0 0 0, target 1 2 3, field of view 45 degrees, horizontal, aspect 1.6, looks at "Cube"
    node "Bone1"
      transform: translation 0 0 0, rotation 0 0 0, scaling 1 1 1
      bind matrix: translation 0 0 0, rotation 0 0 0, scaling 1 1 1
      vx_bone: flags 24
    node "Knochen_ä"
      transform: translation 0 1 0, rotation 0 0 0, scaling 1 1 1
      bind matrix: translation 0 1 0, rotation 0 0 0, scaling 1 1 1
      vx_bone: flags 24
materials: 2
  material 0 "Red"
    ambient 0.2 0.2 0.2, diffuse 0.9 0.1 0.1, opacity 1, shininess 0.25
    texture channel 0: flags 0x3, scale U 1, file "brick.png", UV channel 0
    track 201: 2 keys
  material 1 "Default" (the scene's default)
animation ranges: 1
  range "Take 001": 3 tracks
    material 0 "Red" value 201: 2 keys, 0 to 1 s
    node "Cube" transform: 3 position, 1 rotation, 1 scale keys, 0 to 1 s
    vx_light on node "Lamp" value 401: 2 keys, 0 to 1 s
import finished: yes
)";
    EXPECT_EQ(VxSceneReport(host), expected);
}

TEST(Report, AnEmptySceneShowsItsFailureText) {
    VxMemoryHost host;
    ASSERT_EQ(VXScene::SetValue::Call(host.Scene(), 1024, u"Wrong node name", 1), 1);
    EXPECT_EQ(VxSceneReport(host),
              "scene\n  failure \"Wrong node name\"\nnodes: 0\nmaterials: 0\nanimation ranges: 0\n"
              "import finished: no\n");
}

// A hostile file can nest nodes as deep as it likes: the report neither
// recurses nor indents without bound.
TEST(Report, ADeepChainOfNodesStaysLinear) {
    VxMemoryHost host;
    VXScene* node = host.Scene();
    constexpr int kDepth = 50000;
    for (int i = 0; i < kDepth && node != nullptr; ++i) {
        node = VXScene::CreateChildNode::Call(node, 0, 0, 0);
    }
    ASSERT_EQ(host.scene.nodes.size(), size_t(kDepth));
    const std::string report = VxSceneReport(host);
    EXPECT_LT(report.size(), size_t(kDepth) * 400);
    EXPECT_THAT(report, ::testing::HasSubstr("[depth 50000] node (unnamed)\n"));
}

size_t ForegroundPixels(const VxImage& image) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
        n += image.rgb[i] != kVxBackground[0] || image.rgb[i + 1] != kVxBackground[1] ||
             image.rgb[i + 2] != kVxBackground[2];
    }
    return n;
}

// Pixels where red clearly dominates: the polygons of material "Red".
size_t RedPixels(const VxImage& image) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
        n += image.rgb[i] > 2 * image.rgb[i + 1] + 20 && image.rgb[i] > 2 * image.rgb[i + 2] + 20;
    }
    return n;
}

TEST(Render, DrawsTheMeshFromTheCameraAndFromTheFramingView) {
    for (const bool withCamera : {true, false}) {
        VxMemoryHost host;
        FakeImport import(host);
        import.withCamera = withCamera;
        ASSERT_EQ(import.Run(), "");
        const VxImage image = VxRenderScene(host.scene, 160, 120);
        ASSERT_EQ(image.rgb.size(), 160u * 120u * 3u);
        const size_t drawn = ForegroundPixels(image);
        EXPECT_GT(drawn, 300u) << "camera " << withCamera;
        EXPECT_LT(drawn, 160u * 120u) << "the cube fills the whole picture, camera " << withCamera;
        EXPECT_GT(RedPixels(image), 50u) << "camera " << withCamera;
    }
    VxMemoryHost empty;
    EXPECT_EQ(ForegroundPixels(VxRenderScene(empty.scene, 16, 16)), 0u);
}

// A camera node's roll turns the picture: half a turn turns it upside down.
TEST(Render, CameraRollTurnsThePicture) {
    VxMemoryHost host;
    ASSERT_EQ(FakeImport(host).Run(), "");
    const VxImage upright = VxRenderScene(host.scene, 80, 60);
    host.scene.nodes[3].roll += FakeImport::kPi;
    const VxImage turned = VxRenderScene(host.scene, 80, 60);
    // The light turns with the view, so compare where the scene covers the
    // picture, not its shades.
    const auto background = [](const VxImage& image, size_t pixel) {
        return image.rgb[3 * pixel] == kVxBackground[0] &&
               image.rgb[3 * pixel + 1] == kVxBackground[1] &&
               image.rgb[3 * pixel + 2] == kVxBackground[2];
    };
    size_t differing = 0, pixels = 80 * 60;
    for (size_t i = 0; i < pixels; ++i) {
        // against the pixel mirrored through the centre
        differing += background(upright, i) != background(turned, pixels - 1 - i);
    }
    // Only pixels on the outline may fall either way.
    const size_t covered = ForegroundPixels(upright);
    EXPECT_GT(covered, 300u);
    EXPECT_LT(differing, covered / 10);
}

// A skinned mesh follows its bones: moving the bone that holds half of the
// cube's vertices away from its bind pose stretches the cube.
TEST(Render, SkinnedVerticesMoveWithTheirBones) {
    VxMemoryHost host;
    ASSERT_EQ(FakeImport(host).Run(), "");
    const size_t before = ForegroundPixels(VxRenderScene(host.scene, 160, 120));
    host.scene.nodes[5].matrix[0].m[12] += 1.5;  // "Knochen_ä" holds vertices 4..7
    const size_t after = ForegroundPixels(VxRenderScene(host.scene, 160, 120));
    EXPECT_GT(after, before + before / 4);
}

// Far-off and not-a-number vertices from a hostile file are drawn or skipped:
// screen positions far beyond the picture are clamped before they become pixel
// numbers, so a huge triangle in front of the camera still covers the view.
TEST(Render, ExtremeVerticesStayInRange) {
    const float big = 3.0e38f, nan = std::nanf("");
    const POINT3D cases[][3] = {{{big, 0, -1}, {-big, 1, -1}, {0, big, -1}},
                                {{nan, 0, 0}, {1, 1, 0}, {0, 1, 1}},
                                {{0, 0, 0}, {1e-30f, 0, 0}, {0, 1e-30f, 0}}};
    for (const auto& triangle : cases) {
        VxMemoryHost host;
        // A camera at the origin looking down -z, close to the huge triangle.
        VXScene* eye = VXScene::CreateChildNode::Call(host.Scene(), 0, 0, 0);
        auto* camera =
            static_cast<VXCamera*>(VXScene::CreateObject::Call(host.Scene(), "vx_camera"));
        const POINT3D target{0, 0, -1};
        ASSERT_EQ(VXScene::Attach::Call(eye, camera), 1);
        ASSERT_EQ(VXCamera::SetTargetPoint::Call(camera, &target), 1);
        VXScene* node = VXScene::CreateChildNode::Call(host.Scene(), 0, 0, 0);
        auto* mesh = static_cast<VXMesh*>(VXScene::CreateObject::Call(host.Scene(), "vx_mesh"));
        ASSERT_EQ(VXScene::Attach::Call(node, mesh), 1);
        ASSERT_EQ(VXMesh::AllocVertices::Call(mesh, 3, 0), 0);
        ASSERT_EQ(VXMesh::AllocPolygons::Call(mesh, 1, 3, 1), 0);
        for (uint32_t v = 0; v < 3; ++v) mesh->vertices[v] = triangle[v], mesh->polygons[0][v] = v;
        const VxImage image = VxRenderScene(host.scene, 32, 24);
        EXPECT_EQ(image.rgb.size(), 32u * 24u * 3u);
        if (&triangle == &cases[0]) {
            EXPECT_GT(ForegroundPixels(image), 0u) << "the huge triangle in front of the camera";
        }
    }
}

TEST(Render, WritesAPngThatReadsBackPixelForPixel) {
    VxMemoryHost host;
    ASSERT_EQ(FakeImport(host).Run(), "");
    const VxImage image = VxRenderScene(host.scene, 64, 48);
    const std::string path = testing::TempDir() + "vxhost_render_test.png";
    std::string error;
    ASSERT_TRUE(VxWritePng(image, path, error)) << error;

    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&png, path.c_str()), 0) << png.message;
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    ASSERT_NE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr), 0) << png.message;
    EXPECT_EQ(png.width, 64u);
    EXPECT_EQ(png.height, 48u);
    EXPECT_EQ(pixels, image.rgb);
    std::remove(path.c_str());

    EXPECT_FALSE(VxWritePng(image, "/nonexistent/dir/out.png", error));
    EXPECT_THAT(error, ::testing::HasSubstr("/nonexistent/dir/out.png"));
}

}  // namespace
