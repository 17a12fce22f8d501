#pragma once
// A host scene built through the host's own operations (the slots of the
// tables, as a module calls them), for `vxhost export --demo` and for tests of
// the export.
//
// The scene: "Group" with the children "Box", "Pillar", "Pillar" (two nodes of
// the same name), "Lamp", "Cam", "Hip" and "Strip"; "Knee" is a child of
// "Hip". "Box" holds a cube whose polygons use the materials "Brick" (faces
// 0 to 2, textures on channels 0 and 1 with UV sets 0 and 1) and "Steel"
// (faces 3 to 5), with normals, vertex colours and two UV channels; the second
// "Pillar" a triangle in "Steel" alone; "Lamp" a spot light; "Cam" a camera
// looking at "Box"; "Hip" and "Knee" bones; "Strip" a mesh skinned to both
// bones (its middle vertices weighted to both). Two animation ranges, "Walk"
// and "Run", hold transform keys (rotations as Euler angles, quaternions and
// angle-axis pairs), light, camera, material and texture keys, each key with
// tangent parameters.
#include <string>

class VxMemoryHost;

// Builds the scene into `host`'s scene. Returns "" on success, else the name
// of the host operation that refused (the scene then holds what was made).
std::string VxBuildDemoScene(VxMemoryHost& host);
