#pragma once
// KFbxWriter3ds: writes a scene as a 3DS file (writer row 6), the mapping of
// KFbxReader3ds (io/kfbxreader3ds.h) the other way.
//
// - Every node of the tree becomes a keyframer node with its id and its
//   parent's id, in the order of the tree. A mesh node is written as a mesh
//   object, a camera or light node as a camera or light object, any other
//   node as a dummy carrying the node's name.
// - Meshes: the vertices are written in world space (the node's global
//   transform with its geometric transform), with the node's global transform
//   as the mesh's local axes, so that a reader brings the control points back
//   exactly. Polygons are split into triangles (fans); a control point with
//   several UVs becomes one vertex per UV (3DS keeps one UV per vertex); the
//   material of each polygon becomes the face's material and the layer 0
//   polygon-group element (by polygon), when there is one, the smoothing
//   groups (else every face is in group 1). A mesh above 65535 vertices or
//   faces is cut into pieces, each a child of the first with the same axes.
// - Materials: each pair of a material and the textures of its polygons
//   (diffuse on the texture layer named "Diffuse" or the first unnamed one,
//   then the specular, bump, opacity and reflection layers, told by their
//   element names or, for bump and reflection, by the texture's use) is one
//   3DS material with ambient, diffuse, specular, shininess, transparency,
//   shading and its maps with their UV scale and offset.
// - The keyframer: the local transform of each node (pivots, pre- and
//   post-rotation included) as position, rotation (axis and angle from the
//   previous key) and scale tracks. With a take, keys are written at every
//   key time of the node's translation, rotation and scaling curves (rounded
//   to 30 frames per second); without one, one key of the default transform.
// - Cameras and lights are placed at their global position, aimed along
//   their look axis or at their look-at target; a target node that is only a
//   target becomes the keyframer's target node of its camera or spotlight.
//
// What the format cannot carry is written as far as it goes and reported,
// one line each, through GetWarnings() and the progress text: object names
// cut to 10 characters and material names to 16 (made unique), texture file
// names cut to 8.3 (folders dropped), meshes split into pieces, polygons
// split into triangles, normals (3DS smooths by groups), vertex colours, UV
// sets beyond the first, skins and shapes, NURBS, patches and other
// attributes written as dummies, directional lights written as spotlights,
// takes other than the one written, and animation of anything but node
// transforms.
#include "base/kexport.h"
#include "base/kfile.h"
#include "io/kfbxwriter.h"

class NVX_API KFbxWriter3ds : public KFbxWriter {
  public:
    explicit KFbxWriter3ds(KFbxSdkManager& manager);
    ~KFbxWriter3ds() override;

    bool FileCreate(const char* path) override;
    bool FileClose() override;
    bool IsFileOpen() override { return mFile.IsOpen(); }
    KStreamOptions* GetWriteOptions() override;

  protected:
    bool WriteScene(KFbxScene& scene, KStreamOptions* options) override;

  private:
    static void Warn(void* writer, const char* text);

    KFile mFile;
};

// The 3DS writer for the exporter's table; null when memory runs out.
NVX_API KFbxWriter* KFbxCreateWriter3ds(KFbxSdkManager& manager);
