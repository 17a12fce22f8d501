#pragma once
// The OBJ reader (reader row 5) and writer (writer row 7), with the MTL
// material library their files name.
//
// Reading an OBJ file into the scene:
// - Every `o NAME` becomes a node under the root; every `g NAME` a node under
//   the current object's node (under the root before any `o`). A group named
//   again later takes its faces back to the node it already has. Faces before
//   any `o` or `g` go to a node named after the file. Each node with faces
//   holds a mesh; a node without faces stays an empty null node. Of several
//   group names on one `g` line the first is used.
// - The mesh's control points are the `v` positions its faces use, in the
//   order of first use (a fourth `w` value and trailing vertex colours are
//   not read). `vt` becomes layer 0's UV element and `vn` its normal element,
//   both by polygon vertex (UVs index to direct, normals direct); the third
//   texture coordinate is not read. Faces of any size are polygons; indices
//   count from 1, negative ones back from the last value defined so far.
//   `l` lines and `p` points are left out (they carry no surface).
// - `usemtl` picks the polygon's material: layer 0's material element by
//   polygon, the materials in the mesh's list. `s N` puts the smoothing group
//   N (0 for `s off`) into layer 0's polygon-group element by polygon, made
//   only when the file names a group other than off.
// - `mtllib` reads the material files (relative to the OBJ file; a missing
//   one leaves its materials at their defaults): Kd, Ka, Ks and Ke become the
//   material's diffuse, ambient, specular and emissive colours, Ns its
//   "Shininess" (on the 0..128 scale, clamped), d its opacity (Tr as 1 - d),
//   illum 0 and 1 the shading model "lambert" (else "phong"). map_Kd makes a
//   colour texture in layer 0's texture element, map_Ks a colour texture in
//   layer 1's, bump or map_Bump a texture used as bump map in layer 2's; each
//   by polygon for the polygons of that material. Texture options (-bm, -o
//   ...) are skipped; the file name is the last word of the line.
// - Nothing has animation; the read options have no takes.
//
// Writing a scene as OBJ with its MTL file (same name, extension .mtl):
// - Each node with a mesh becomes an `o` object named after the node, its
//   control points transformed by the node's global transform (normals by
//   its inverse transpose), so the file looks as the scene does. Layer 0's
//   UVs and normals are written per polygon vertex, each value once.
// - Every polygon gets `usemtl` of an MTL material made from its material
//   (layer 0) and its textures: layer 0's colour texture as map_Kd, layer 1's
//   as map_Ks, a bump-map texture of any of the three layers as bump. A mesh
//   whose layer 0 maps no material (or texture) uses its first one, as the
//   renderer does. Materials of one name and equal values, and textures of
//   one file, are written once. A polygon without material after one with a
//   material gets the material "default" (OBJ cannot go back to none). Layer
//   0's polygon groups become smoothing groups. Names lose their control
//   characters; objects and materials of one name get "_2", "_3" ...
// - Left out, and reported through the writer's warnings and the progress
//   text: the node hierarchy (meshes below other nodes are written at the top
//   level in world space), nodes that hold no mesh (nulls, skeletons,
//   cameras, lights, NURBS and patches), animation (takes), skins and shapes,
//   vertex colours and layers beyond the first UV and normal set. Materials
//   lose their reflectivity.
#include "base/kexport.h"

class KFbxReader;
class KFbxWriter;
class KFbxSdkManager;

// The OBJ reader and writer; null when memory runs out.
NVX_API KFbxReader* KFbxCreateReaderObj(KFbxSdkManager& manager);
NVX_API KFbxWriter* KFbxCreateWriterObj(KFbxSdkManager& manager);
