#pragma once
// KFbxWriterCollada: writes a scene as a COLLADA 1.4.1 document (.dae).
//
// How the scene maps onto the document (Y up, centimetres):
// - Each node below the root becomes a <node> (name kept in "name", a
//   unique id and sid made from it) with <translate sid="translate">,
//   <rotate sid="rotateZ">, "rotateY", "rotateX" and <scale sid="scale">
//   from its default translation, Euler XYZ rotation and scaling. A node
//   using pivots, offsets, pre- or post-rotation or another rotation order
//   is written as one <matrix sid="transform"> of its local transform, and
//   its animation is left out (with a warning). Skeleton nodes are
//   type="JOINT".
// - A mesh becomes a <geometry>: the control points (POSITION), normals,
//   the UV and colour elements of every layer (set N for layer N) by
//   polygon vertex, and one <polylist> per material (<triangles> when every
//   polygon has three corners), with the material bound through
//   <bind_material>. A material's texture is the texture its polygons carry;
//   it goes into the effect's diffuse slot through a sampler2D, a surface and
//   an <image>.
// - Materials become a <material> and a profile_COMMON <effect> of their
//   shading model (phong, blinn, lambert or constant; phong for others).
// - Cameras: perspective with their field of view, aspect ratio and planes,
//   or orthographic. Lights: directional, point, spot. The scene's ambient
//   colour becomes an ambient light on a node named "AmbientLight" when it is
//   not black.
// - A mesh with clusters becomes a <controller><skin> (bind shape matrix
//   from the first cluster's transform, inverse bind matrices, weights) and
//   is instanced through <instance_controller>.
// - The current take (or the first one) becomes <library_animations>: one
//   animation per transform curve, LINEAR, STEP or BEZIER keys (cubic keys
//   keep their slopes as handles a third of the way to their neighbours), and
//   an <animation_clip> named after the take.
// Left out, with a warning line in GetWarnings() and the progress text:
// other takes, animation of nodes written as matrices and of non-transform
// channels, shapes, links (the older form of skinning), NURBS, patches,
// markers and other attributes, textures not carried by exactly one
// material, polygons of fewer than three corners, and texture placement.
#include "base/kexport.h"
#include "io/kfbxwriter.h"
#include "scene/kfbxlayerarray.h"

class KFbxDeformer;
class KFbxMesh;
class KFbxNode;

namespace kcollada {
class Output;
}

class NVX_API KFbxWriterCollada : public KFbxWriter {
  public:
    explicit KFbxWriterCollada(KFbxSdkManager& manager);
    ~KFbxWriterCollada() override;

    bool FileCreate(const char* path) override;
    bool FileClose() override;
    bool IsFileOpen() override { return mOutput != nullptr; }
    KStreamOptions* GetWriteOptions() override;

  protected:
    // A mesh skinned only through links (the older form of the same skinning)
    // gets a cluster made from each link for the write, since skins are
    // written from clusters; RestoreScene takes them away again.
    bool PrepareScene(KFbxScene& scene, KStreamOptions* options) override;
    void RestoreScene(KFbxScene& scene) override;
    bool WriteScene(KFbxScene& scene, KStreamOptions* options) override;

  private:
    bool AddClustersForLinks(KFbxNode& node);

    kcollada::Output* mOutput = nullptr;
    // The clusters PrepareScene made, with their meshes.
    KFbxArray<KFbxMesh*> mLinkedMeshes;
    KFbxArray<KFbxDeformer*> mLinkClusters;
};

// The factory of the COLLADA writer row; null when memory runs out.
NVX_API KFbxWriter* KFbxCreateWriterCollada(KFbxSdkManager& manager);
