#pragma once
// KGltfWriter: writes a scene as glTF 2.0, either as a ".glb" file (JSON and
// binary buffer in one file, images inside the buffer) or as a ".gltf" file
// with its buffer ("<name>.bin") and its images beside it. The form follows
// the extension of the output name (".glb" in any case is binary; anything
// else is written as ".gltf").
//
// glTF is not one of the formats of the importer and exporter tables
// (io/kfbxformats.h): those tables have no free row, so the plug-in does not
// offer it; fbxtool convert and programs linking this library use it.
//
// How the scene model maps onto glTF (each part is detailed beside its code):
// - nodes (kgltfnodes.cpp): one glTF node per scene node with the node's
//   local transform as translation, rotation quaternion and scaling; pivots,
//   offsets and pre/post-rotation are folded in (one TRS holds them), the
//   Euler rotation in the node's order becomes the quaternion; extra nodes
//   "<name>:inherit" where the node's inheritance type is not glTF's, and
//   "<name>:geometry" for a geometric transform;
// - meshes (kgltfmesh.cpp): polygons triangulated (fans, ear clipping for
//   concave ones), corners turned into glTF vertices (position, normal, UV
//   sets with V flipped to 1 - v, colours),
//   equal corners merged into one vertex; one primitive per (material,
//   texture) pair used by the polygons; NURBS and patches go through the
//   geometry converter first;
// - materials (kgltfmaterial.cpp): metallic-roughness with the diffuse
//   colour as base colour, the opacity as alpha (blended below 1), the
//   emissive colour clamped to 0..1, metallic 0 and the roughness
//   (2 / (n + 2))^(1/4) from the Phong exponent n; the rest in extras.
//
// - skins and shapes (kgltfskin.cpp): clusters as a skin whose inverse bind
//   matrices come from the bind pose, at most 4 influences per vertex
//   (renormalised; how many points lost influence is reported); shapes as
//   morph targets with their default weights;
// - takes (kgltfanimation.cpp): one animation per take with keys; keys
//   copied where glTF's interpolation is the curve's (constant -> STEP,
//   linear -> LINEAR, unweighted cubic -> CUBICSPLINE with the curve's
//   derivatives per second as tangents), everything else resampled at 30
//   samples per second plus key times, refined until midpoints are within
//   1e-5; rotations as sign-continuous quaternions; shape weights too;
// - cameras and lights (kgltfcameralight.cpp): perspective cameras from
//   their field of view, aperture mode and aspect, orthographic ones; lights
//   through KHR_lights_punctual with glTF intensity = intensity / 100; both
//   under a child node turned from the scene model's axes to glTF's, or
//   aimed at their look-at target when they have one;
// - textures (kgltftexture.cpp): PNG and JPEG files of the texture or its
//   video clip, inside the .glb or copied beside the .gltf.
//
// What glTF cannot carry is kept in extras or reported in the writer's
// notes (GetReport()); nothing is left out without a note.
//
// Nothing here throws: tinygltf's failures (and anything it throws) end in
// the writer's error.
#include <string>
#include <vector>

#include "base/kerror.h"
#include "base/kexport.h"

class KFbxScene;
class KFbxSdkManager;

// What a write could not carry as it was, and counts for callers and tests.
struct NVX_API KGltfReport {
    std::vector<std::string> mNotes;
    int mNodes = 0;      // glTF nodes written
    int mMeshes = 0;     // glTF meshes written
    int mMaterials = 0;  // glTF materials written
};

class NVX_API KGltfWriter {
  public:
    enum EError {
        eBAD_FILE_NAME,  // "Bad file name."
        eOUT_OF_MEMORY,  // "Out of memory."
        eWRITE_FAILED,   // "File could not be written."
        eERROR_COUNT
    };

    explicit KGltfWriter(KFbxSdkManager& manager);
    KGltfWriter(const KGltfWriter&) = delete;
    KGltfWriter& operator=(const KGltfWriter&) = delete;

    // Writes the scene to `path`; false with the error set on failure (no
    // output file is left then). The scene is read only.
    bool Write(KFbxScene& scene, const char* path);
    KError& GetError() { return mError; }
    // The notes and counts of the last Write.
    const KGltfReport& GetReport() const { return mReport; }

    // The folder where media named by relative paths are looked up (the
    // folder of the file the scene was read from); the working folder when
    // empty.
    void SetMediaFolder(const char* folder);

    // A .glb buffer larger than this many bytes goes to the file as it is
    // made instead of being kept whole until the end (default 8 MiB): a
    // large scene then needs neither the memory nor the time of holding its
    // whole buffer. The file is the same either way but for white space in
    // its JSON.
    void SetStreamThreshold(size_t bytes) { mStreamAfter = bytes; }

    // True when `path` names a glTF output (".gltf" or ".glb", any case).
    static bool IsGltfFileName(const char* path);

  private:
    KFbxSdkManager& mManager;
    KError mError;
    KGltfReport mReport;
    std::string mMediaFolder;
    size_t mStreamAfter = size_t(8) << 20;
};
