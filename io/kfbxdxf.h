#pragma once
// The DXF reader (reader row 3) and writer (writer row 5), ASCII DXF only.
//
// Reading a DXF file into the scene:
// - Every layer that holds entities becomes a node under the root, named
//   after the layer. Its 3DFACE entities (a triangle when the fourth corner
//   repeats the third) make the mesh of that node; each polyface mesh (a
//   POLYLINE with flag 64, its VERTEX records and its faces of up to four
//   corners, negative indices marking invisible edges) becomes a child node
//   "<layer> mesh" with a mesh of its own. Corners at equal positions are one
//   control point, so faces that share corners share control points.
// - An INSERT becomes a child node of its layer's node (or of its block's,
//   inside a block), named after the block, with the insertion point as its
//   translation, the rotation as a rotation about Z and the X, Y and Z scales
//   as its scaling; below it the block's content is built again (faces
//   relative to the block's base point), so every insert is a node of its
//   own. Blocks may insert blocks, up to 16 levels; a block that inserts
//   itself, or inserts that would build more than 64 times the faces the file
//   holds (and at least 4,000,000), end in an error.
// - The colour index of a face (62; BYLAYER takes the layer's colour from the
//   LAYER table, BYBLOCK the insert's) picks a material "Colour N" whose
//   diffuse colour is that entry of the 255-colour palette; each mesh lists
//   the materials it uses and maps them by polygon.
// - Left out: every other entity (lines, arcs, text, meshes of POLYLINE
//   flag 16 ...), the header variables, line types and styles, extrusion
//   directions, and binary DXF (an error).
//
// Writing a scene as DXF:
// - Each node with a mesh becomes a layer named after the node (made unique,
//   characters DXF names refuse replaced by '_') and every polygon a 3DFACE on
//   it, in world space; polygons of more than four corners are split into a
//   fan of triangles. The colour index of a face is the palette entry nearest
//   its material's diffuse colour (7 without a material).
// - Left out, and reported through the writer's warnings and the progress
//   text: UVs, normals, textures and material values beyond the colour, the
//   node hierarchy (meshes below other nodes are written in world space),
//   nodes that hold no mesh, animation (takes), skins and shapes.
#include "base/kexport.h"

class KFbxReader;
class KFbxWriter;
class KFbxSdkManager;

// The DXF reader and writer; null when memory runs out.
NVX_API KFbxReader* KFbxCreateReaderDxf(KFbxSdkManager& manager);
NVX_API KFbxWriter* KFbxCreateWriterDxf(KFbxSdkManager& manager);
