#pragma once
// KFbxReader3ds: reads 3DS files (reader row 4) into a scene.
//
// How the file maps onto the scene:
// - The chunk tree is walked with every chunk's length checked against what
//   its parent has left; a chunk that does not fit, a truncated header, a
//   count beyond its chunk's data or a face on a vertex that does not exist
//   ends the read with eFileCorrupted and a text naming the chunk and offset.
//   Chunks the reader does not know are skipped.
// - Each mesh object becomes a node with a KFbxMesh: its vertices are stored
//   in the file in world space with the object's local axes (the mesh
//   matrix); the control points are those vertices brought back into the
//   local axes, and the axes become the node's transform (or, with a
//   keyframer, the node's transform comes from its tracks). Faces become
//   triangles; UVs a layer 0 UV element by control point; the material of
//   each face a by-polygon material element; smoothing groups the by-polygon
//   polygon-group element of layer 0 (index = the group bits).
// - Materials: ambient, diffuse and specular colours, shininess, opacity
//   (1 - transparency) and the shading ("lambert" for flat and Gouraud,
//   "phong" otherwise). Texture maps (diffuse, specular, bump, opacity,
//   reflection) become textures with their file name, tiling and UV scale
//   and offset; each map has a texture layer of its own whose element is
//   named after it ("Diffuse" on layer 0, then "Specular", "Bump" ...). A
//   bump map is marked as a bump texture, a reflection map as a spherical
//   reflection map.
// - The keyframer: each node (by its id and parent id) becomes a scene node
//   under its parent; dummies become nulls named by their instance name, a
//   mesh used by several nodes is copied for each (copies beyond sixteen
//   times the file's own vertices and faces, plus four million, end the read
//   with eFileCorrupted: a small file cannot make a huge scene). The pivot
//   becomes the node's geometric translation (negated), which moves the
//   node's own geometry but not its children, as the pivot does. Position,
//   rotation (axis and angle, each key turning on from the previous one) and
//   scale tracks become the translation, rotation (Euler XYZ degrees) and
//   scaling curves of one take named after the keyframer header (or "Take
//   001"), at 30 frames per second; the first key gives the default values.
// - Cameras: position, target, roll and lens (field of view 2 atan(18 /
//   lens)). Lights: omni lights as point lights, spotlights as spot lights
//   (cone = falloff), colour and multiplier (intensity = 100 x multiplier).
//   A camera or spotlight with a target node in the keyframer points at a
//   target node through the look-at link; otherwise its node is turned
//   towards the target (the camera looks along +X, lights along -Y).
// Coordinates are kept as the file has them (3DS scenes are usually Z up).
//
// Left out: the master scale, the other keyframer tracks (field of view,
// roll, colour, hotspot, falloff, hide and morph), the other material
// settings (self-illumination, reflection blur, wire, two-sided ...),
// secondary maps, hidden flags, and the viewport and background settings.
#include "base/kexport.h"
#include "base/kmappedfile.h"
#include "io/kfbxreader.h"

class KStreamOptionsFbx;
namespace k3ds {
struct Model;
}

class NVX_API KFbxReader3ds : public KFbxReader {
  public:
    explicit KFbxReader3ds(KFbxSdkManager& manager);
    ~KFbxReader3ds() override;

    // Maps the file and checks its top chunk; false with eFileNotOpened or
    // eFileCorrupted.
    bool FileOpen(const char* path) override;
    // The same over bytes in memory, which must stay valid until the file is
    // closed (for the fuzz target and tests).
    bool FileOpenMemory(const void* data, size_t size);
    bool FileClose() override;
    bool IsFileOpen() override { return mData != nullptr; }
    // The options, with the file's take in the take list when the keyframer
    // has animation; owned by the reader.
    KStreamOptions* GetReadOptions() override;
    bool Read(KFbxScene& scene, KStreamOptions* options) override;

  private:
    bool CheckTop();
    // The summary of the open file, made once for the options and the read;
    // false with the error set.
    bool Parse();
    void DropModel();

    KMappedFile mFile;
    const uint8_t* mData = nullptr;
    size_t mSize = 0;
    KStreamOptionsFbx* mOptions = nullptr;
    k3ds::Model* mModel = nullptr;
};

// The 3DS reader for the importer's table; null when memory runs out.
NVX_API KFbxReader* KFbxCreateReader3ds(KFbxSdkManager& manager);
