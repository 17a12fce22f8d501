#pragma once
// KFbxReaderCollada: reads COLLADA 1.4.1 documents (.dae) into a scene.
//
// How the document maps onto the scene:
// - <visual_scene> (the one <scene> instantiates, else the first): its
//   <node> tree becomes the node tree under the root, names from the node's
//   name (else its id). A node's <matrix>, <translate>, <rotate>, <scale> and
//   <lookat> elements are composed in document order into one matrix, which
//   becomes the node's translation, Euler XYZ rotation and scaling. Where the
//   matrix has shear (a rotation after a non-uniform scaling), which one
//   node's transform cannot hold, the node gets an extra parent node named
//   "<name>_Shear" carrying the rotation and scaling of its left factor, and
//   the node keeps the remaining rotation, inheriting its parent's whole
//   matrix; nodes under a non-uniformly scaled parent inherit the whole
//   matrix as the document does.
// - <instance_geometry> / <instance_controller> / <instance_camera> /
//   <instance_light> give the node its attribute; a second instance on the
//   same node gets a child node of its own ("<name>_1" ...). <instance_node>
//   copies the library node's subtree under the node.
// - <mesh>: the POSITION source of <vertices> gives the control points;
//   <triangles>, <polylist> and <polygons> give polygons (holes of <ph> are
//   left out, with a warning); NORMAL, TEXCOORD and COLOR inputs become
//   normal, UV and vertex colour layer elements mapped by polygon vertex (UVs
//   and colours by index into their source, the N-th set on layer N);
//   normals inside <vertices> map by control point. The material symbol of
//   each primitive, bound through <bind_material>, gives the per-polygon
//   material, and the material's colour texture the per-polygon texture.
//   <lines>, <linestrips>, <trifans> and <tristrips> are left out with a
//   warning.
// - <material> / <effect> (profile_COMMON phong, blinn, lambert, constant):
//   emission, ambient, diffuse, specular colours, shininess (the exponent,
//   kept on the material's 0..128 scale), reflectivity, transparency (as
//   opacity); a <texture> in the diffuse slot, through its sampler2D,
//   surface and image (or an image named directly), becomes a texture with
//   the image's file name. Other texture slots are left out with a warning.
// - <camera>: perspective (yfov, else xfov with the aspect ratio, as the
//   field of view; znear, zfar) or orthographic. <light>: directional, point
//   and spot (colour, falloff angle as the cone angle); an ambient light sets
//   the scene's ambient colour.
// - <controller><skin>: a skin deformer on the mesh with one cluster per
//   joint (the joint node found by sid, id or name), its weights from
//   <vertex_weights>; the bind shape matrix is each cluster's transform and
//   the inverse of the joint's inverse bind matrix its link transform; a bind
//   pose records the joints and the mesh node. Morph controllers are left
//   out with a warning.
// - <library_animations>: channels on a node's transform elements become the
//   curves of one take (named after the first <animation_clip>, else "Take
//   001"). A node whose elements are translate, rotations about X, Y and Z
//   (Z, Y, X in document order) and scale maps each channel onto its
//   curve with the keys' LINEAR, STEP or BEZIER interpolation (Bezier handles
//   become key slopes); any other animated stack is sampled at the keys'
//   times and stored as linear keys, with a warning.
// - <asset>: a Z_UP or X_UP document gets a root node named "UpAxis" turning
//   it Y-up; the unit is recorded in the warnings, coordinates are not scaled.
// What is left out, always with a warning line in GetWarnings() and the
// progress text: <lines> and other non-polygon primitives, holes, texture
// slots other than diffuse, morph controllers, <skew>, profiles other than
// COMMON, physics, and animation targets other than node transforms.
//
// Hostile documents end in an error naming the element at fault: the parse
// refuses a document type declaration (so no entity, external or internal,
// is ever read) and the network, documents over 1 GiB and elements nested
// over 256 deep; declared counts are checked against the text before
// anything is allocated; indices are checked against their sources; unknown
// references are errors.
#include "base/kexport.h"
#include "base/kmappedfile.h"
#include "base/kstring.h"
#include "io/kfbxreader.h"

class KStreamOptionsFbx;
namespace kcollada {
class Document;
}

class NVX_API KFbxReaderCollada : public KFbxReader {
  public:
    explicit KFbxReaderCollada(KFbxSdkManager& manager);
    ~KFbxReaderCollada() override;

    bool FileOpen(const char* path) override;
    // Reads from memory the caller keeps alive until FileClose.
    bool FileOpenMemory(const void* data, size_t size);
    bool FileClose() override;
    bool IsFileOpen() override { return mData != nullptr; }
    // Options with the document's take (when it has animation) in the take
    // list; owned by the reader.
    KStreamOptions* GetReadOptions() override;
    bool Read(KFbxScene& scene, KStreamOptions* options) override;

    // What the last Read left out or changed, one line each; empty when the
    // document was read whole.
    const char* GetWarnings() const { return mWarnings.Buffer(); }

  private:
    // Parses the open bytes once for both GetReadOptions and Read.
    bool Parse();

    KMappedFile mFile;
    kcollada::Document* mDocument = nullptr;
    const void* mData = nullptr;
    size_t mSize = 0;
    KStreamOptionsFbx* mOptions = nullptr;
    KString mWarnings;
};

// The factory of the COLLADA reader row; null when memory runs out.
NVX_API KFbxReader* KFbxCreateReaderCollada(KFbxSdkManager& manager);
