// The thumbnail renderer: depth order, the default camera's direction,
// framing, and meshes whose data cannot be drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/kfbxcamera.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxrender.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxthumbnail.h"

namespace {

// A square of edge 2 * half in the plane z = `z`, facing the z axis, in one
// colour, under the root.
KFbxNode* AddSquare(KFbxSdkManager& manager, KFbxScene& scene, const char* name, double z,
                    double half, double r, double g, double b) {
    KFbxMesh* mesh = manager.CreateKFbxMesh();
    KFbxMaterial* material = manager.CreateKFbxMaterial(name);
    KFbxNode* node = manager.CreateKFbxNode(name);
    if (!mesh || !material || !node || !mesh->InitControlPoints(4)) return nullptr;
    for (int i = 0; i < 4; ++i)
        mesh->SetControlPointAt(KgeTVector(i & 1 ? half : -half, i & 2 ? half : -half, z), i);
    mesh->BeginPolygon();
    for (int corner : {0, 1, 3, 2}) mesh->AddPolygon(corner);
    mesh->EndPolygon();
    material->SetDiffuse(r, g, b);
    mesh->AddMaterial(material);
    node->SetNodeAttribute(mesh);
    scene.GetRootNode()->AddChild(node);
    return node;
}

const uint8_t* Pixel(const KFbxThumbnail& t, int x, int y) {
    return t.GetRow(y) + x * t.GetSamplesPerPixel();
}

bool IsBackground(const uint8_t* p) {
    return p[0] == kFbxRenderBackground[0] && p[1] == kFbxRenderBackground[1] &&
           p[2] == kFbxRenderBackground[2];
}

TEST(KFbxRender, TheNearerFaceHidesTheFartherWhateverTheDrawOrder) {
    for (bool redFirst : {true, false}) {
        KFbxSdkManager manager;
        KFbxScene* scene = manager.CreateKFbxScene();
        // The red square is nearer the eye; the blue one, larger, shows around it.
        if (redFirst) AddSquare(manager, *scene, "Red", 0.0, 1.0, 1, 0, 0);
        ASSERT_NE(AddSquare(manager, *scene, "Blue", -2.0, 3.0, 0, 0, 1), nullptr);
        if (!redFirst) AddSquare(manager, *scene, "Red", 0.0, 1.0, 1, 0, 0);
        KFbxThumbnail image;
        ASSERT_TRUE(image.SetSize(32, 32, KFbxThumbnail::eRGBA_32));
        KFbxRenderView view;  // from (0, 0, 10) towards the origin
        ASSERT_TRUE(KFbxRenderScene(*scene, view, image));
        const uint8_t* centre = Pixel(image, 16, 16);
        EXPECT_GT(centre[0], 150) << redFirst;
        EXPECT_EQ(centre[2], 0) << redFirst;
        EXPECT_EQ(centre[3], 255);
        const uint8_t* aside = Pixel(image, 16, 9);  // inside the blue square only
        EXPECT_EQ(aside[0], 0) << redFirst;
        EXPECT_GT(aside[2], 150) << redFirst;
        EXPECT_TRUE(IsBackground(Pixel(image, 0, 0)));
    }
}

// The picture is taken along the default camera's direction and framed on
// the geometry wherever the camera stands: looking down -z the red square
// hides the blue one, looking down +z the blue one is in front.
TEST(KFbxRender, TheThumbnailLooksAlongTheDefaultCamera) {
    struct Case {
        double cameraZ;
        bool redInFront;
    };
    for (const Case& c : {Case{500.0, true}, Case{-500.0, false}}) {
        KFbxSdkManager manager;
        KFbxScene* scene = manager.CreateKFbxScene();
        AddSquare(manager, *scene, "Red", 40.0, 1.0, 1, 0, 0);
        AddSquare(manager, *scene, "Blue", 38.0, 1.0, 0, 0, 1);
        KFbxCamera* camera = manager.CreateKFbxCamera();
        KFbxNode* node = manager.CreateKFbxNode("Shot");
        node->SetNodeAttribute(camera);
        scene->GetRootNode()->AddChild(node);
        node->SetDefaultT(KgeTVector(0.0, 0.0, c.cameraZ));
        camera->SetInterestPosition(KgeTVector(0.0, 0.0, 39.0));
        ASSERT_TRUE(scene->GetGlobalCameraSettings().SetDefaultCamera("Shot"));
        KFbxThumbnail image;
        ASSERT_TRUE(KFbxRenderThumbnail(*scene, image, 64));
        EXPECT_EQ(image.GetWidth(), 64);
        EXPECT_EQ(image.GetSamplesPerPixel(), 3);
        const uint8_t* centre = Pixel(image, 32, 32);
        EXPECT_EQ(centre[0] > 0, c.redInFront) << c.cameraZ;
        EXPECT_EQ(centre[2] > 0, !c.redInFront) << c.cameraZ;
        EXPECT_TRUE(IsBackground(Pixel(image, 0, 0)));
        EXPECT_TRUE(IsBackground(Pixel(image, 63, 63)));
    }
}

// Far from the origin and with only producer cameras that look nowhere, the
// geometry is still found and drawn.
TEST(KFbxRender, FarGeometryIsFramedWithoutACamera) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxNode* node = AddSquare(manager, *scene, "Far", 0.0, 0.01, 0.5, 0.9, 0.5);
    node->SetDefaultT(KgeTVector(1e4, -3e3, 7e3));
    KFbxThumbnail image;
    ASSERT_TRUE(KFbxRenderThumbnail(*scene, image, 48));
    int drawn = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) drawn += !IsBackground(Pixel(image, x, y));
    EXPECT_GT(drawn, 48 * 48 / 10);
}

TEST(KFbxRender, UndrawableDataIsSkipped) {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxThumbnail image;
    ASSERT_TRUE(KFbxRenderThumbnail(*scene, image, 16));  // nothing to draw
    EXPECT_TRUE(IsBackground(Pixel(image, 8, 8)));

    KFbxNode* node = AddSquare(manager, *scene, "Odd", 0.0, 1.0, 1, 1, 1);
    KFbxMesh* mesh = node->GetMesh();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    mesh->SetControlPointAt(KgeTVector(nan, 0.0, 0.0), 1);
    mesh->BeginPolygon();  // corners on control points that do not exist
    for (int corner : {0, 7, -3, 1 << 30}) mesh->AddPolygon(corner);
    mesh->EndPolygon();
    KFbxNode* huge = AddSquare(manager, *scene, "Huge", 0.0, 1.0, 1, 1, 1);
    huge->GetMesh()->SetControlPointAt(KgeTVector(inf, -inf, 1e300), 2);
    EXPECT_TRUE(KFbxRenderThumbnail(*scene, image, 16));
    KFbxRenderView behind;  // the eye inside the geometry: corners behind it are clipped
    behind.mEye = KgeTVector(0.0, 0.0, 0.5);
    behind.mTarget = KgeTVector(0.0, 0.0, -1.0);
    EXPECT_TRUE(KFbxRenderScene(*scene, behind, image));
    KFbxRenderView nowhere;
    nowhere.mTarget = nowhere.mEye;
    EXPECT_TRUE(KFbxRenderScene(*scene, nowhere, image));
    EXPECT_TRUE(IsBackground(Pixel(image, 8, 8)));
    KFbxThumbnail empty;
    EXPECT_FALSE(KFbxRenderScene(*scene, nowhere, empty));
}

TEST(KFbxThumbnail, SizesOutOfRangeAreRefusedAndCopiesOwnTheirPixels) {
    KFbxThumbnail t;
    for (int size : {0, -1, KFbxThumbnail::kMaxEdge + 1}) EXPECT_FALSE(t.SetSize(size, 4));
    EXPECT_TRUE(t.IsEmpty());
    ASSERT_TRUE(t.SetSize(3, 2, KFbxThumbnail::eRGBA_32));
    EXPECT_EQ(t.GetByteCount(), 24u);
    t.GetRow(1)[0] = 7;
    KFbxThumbnail copy = t;
    EXPECT_TRUE(copy == t);
    copy.GetRow(1)[0] = 8;
    EXPECT_EQ(t.GetRow(1)[0], 7);
    EXPECT_FALSE(copy == t);
    EXPECT_EQ(t.GetRow(2), nullptr);
}

}  // namespace
