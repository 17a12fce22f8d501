#pragma once
// A small software renderer for thumbnails: the meshes of a scene drawn with
// a depth buffer and flat shading (one light at the eye, both faces lit) in
// the colour of each mesh's first material, over a plain background. It
// needs only the scene's geometry and a view, so any tool can use it.
//
// Meshes are drawn where their nodes' global transforms put them in the
// default pose (no deformers, no animation); hidden nodes are left out.
// Nothing here throws; non-finite coordinates and corners that name no
// control point are skipped, and drawing stops after a fixed amount of work
// (some 67 million pixel tests), so that no scene takes unbounded time.
#include "base/kexport.h"
#include "base/kgeometry.h"

class KFbxScene;
class KFbxThumbnail;

// Where the picture is taken from: a perspective view from `mEye` towards
// `mTarget` with `mUp` upwards and a vertical field of view in degrees.
struct NVX_API KFbxRenderView {
    KgeTVector mEye{0.0, 0.0, 10.0};
    KgeTVector mTarget{0.0, 0.0, 0.0};
    KgeTVector mUp{0.0, 1.0, 0.0};
    double mFieldOfView = 40.0;
};

// The background colour of rendered pictures (red, green, blue).
inline constexpr unsigned char kFbxRenderBackground[3] = {46, 52, 64};

// The view of the scene's default camera, framed on the scene's geometry:
// the camera's viewing direction, up vector and field of view, moved along
// that direction so that all geometry fits. A camera that looks nowhere (its
// interest at its own position) or a default camera that the scene does not
// have gives a view from above, in front and to the right. False when the
// scene has no geometry to show (the view is then left as it was).
NVX_API bool KFbxFrameDefaultView(KFbxScene& scene, KFbxRenderView& view);

// Draws the scene's meshes from `view` into `image`, which keeps its size and
// format (an RGBA picture gets an opaque alpha). False when `image` is empty.
NVX_API bool KFbxRenderScene(KFbxScene& scene, const KFbxRenderView& view, KFbxThumbnail& image);

// A `size` x `size` RGB thumbnail of the scene from its default camera, framed
// as KFbxFrameDefaultView does; a scene with no geometry gives the plain
// background. False only when memory runs out or the size is out of range.
NVX_API bool KFbxRenderThumbnail(KFbxScene& scene, KFbxThumbnail& image, int size = 64);
