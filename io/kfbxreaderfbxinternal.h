#pragma once
// What the parts of the FBX 5 reader share.
struct KFbxObjectReadContext;
class KFbxMesh;

// The older geometry fields of a mesh's Model block (kfbxreaderfbxgeometry.cpp);
// false with the reader's error set when memory runs out.
bool KFbxReadOlderGeometry(KFbxObjectReadContext& context, KFbxMesh& mesh, const char* fullName);

// The block of the selected field (entered by the caller) kept as a generic
// object, indexed under `fullName` (or `fieldName` when that is empty).
bool KFbxKeepGenericObject(KFbxObjectReadContext& context, const char* fieldName,
                           const char* fullName);
