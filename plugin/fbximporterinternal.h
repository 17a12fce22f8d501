#pragma once
// Helpers shared by the import's conversion files.
#include <cstdint>

#include "base/kgeometry.h"
#include "plugin/fbxformat.h"
#include "plugin/fbximporter.h"
#include "plugin/fdstatus.h"
#include "plugin/host/vxmath.h"

// "Error in Norvex function": a host operation failed or refused.
inline FDStatus HostError(int32_t line, int32_t hostResult = 0) {
    return FDStatus::HostFailure(kTextHostFunctionError, 1, kImporterSource, line, hostResult);
}

// "Error in FBX SDK function": the toolkit scene lacks what it should hold.
inline FDStatus ToolkitError(int32_t line) {
    return FDStatus::Failure(kTextToolkitFunctionError, 0, kImporterSource, line);
}

// The first three components of a toolkit vector as host floats.
inline POINT3D ToPoint(const KgeTVector& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}
inline POINT3D ToPoint(const KgeRGBVector& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// Degrees, narrowed to a float first, to radians.
inline float DegreesToRadians(double degrees) {
    return static_cast<float>(static_cast<double>(static_cast<float>(degrees)) * kFDPi / 180.0);
}

// A toolkit rotation (degrees) as host radians.
inline POINT3D ToRadians(const KgeTVector& degrees) {
    return {DegreesToRadians(degrees[0]), DegreesToRadians(degrees[1]),
            DegreesToRadians(degrees[2])};
}

// Identity, then scaling, rotation and translation, in the host's order.
inline MATRIX3D ComposeMatrix(const POINT3D& t, const POINT3D& r, const POINT3D& s) {
    MATRIX3D m;
    m.IdentityMatrix();
    m.Scale(s);
    m.Rotate(r);
    m.Offset(t);
    return m;
}

// True for the take that holds no animation of its own.
bool IsDefaultTake(const char* name);

class KFbxMesh;
// The skin influences of a mesh: its links, or the clusters of its skins
// (what files of version 6 hold).
int CountSkinLinks(KFbxMesh& mesh);
