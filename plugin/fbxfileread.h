#pragma once
// Reading the FBX file of an import into the toolkit scene.
class KFbxScene;
class KFbxSdkManager;

// Reads `path` into `scene` through an importer made on `manager` (and
// destroyed before returning). Failures are written to the host log: the
// importer's own error text when the file cannot be opened, a line of its own
// when the file is password protected (no password is asked for). True when
// the scene was read.
bool ReadFbxFile(KFbxSdkManager& manager, KFbxScene& scene, const char* path);

// The reader format of a path: its extension looked up in the reader table,
// "fbx" and any unknown or missing extension giving FBX binary (0), whose
// reader then tells binary, ASCII and encrypted files apart by their header.
int FbxReaderFormatOfPath(const char* path);
