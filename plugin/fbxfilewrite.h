#pragma once
// Writing the toolkit scene an export built as a binary FBX 6 file.
class KFbxScene;
class KFbxSdkManager;

// Writes `scene` to `path` through the toolkit's exporter with writer format
// 0 ("FBX binary (*.fbx)"). A failure is written to the host log ("Call to
// KFbxExporter::Initialize() failed." or "Error returned:", then the
// exporter's error text) and leaves nothing at `path`. True when the file is
// complete.
bool WriteFbxFile(KFbxSdkManager& manager, KFbxScene& scene, const char* path);
