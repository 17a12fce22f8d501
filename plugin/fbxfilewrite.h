#pragma once
// Writing the toolkit scene an export built, as a binary FBX 6 file or in the
// format the destination's extension names.
class KFbxScene;
class KFbxSdkManager;

// The writer format of a destination: the row of the exporter's table whose
// extension the path ends in (".obj" gives "Varlen OBJ (*.obj)"); writer
// format 0 ("FBX binary (*.fbx)") for ".fbx", any other extension or none.
int FbxWriterFormatOfPath(const char* path);

// Writes `scene` to `path` through the toolkit's exporter with the writer
// format of the path. What the format leaves out of the scene goes to the
// host log as warnings, one per line of the exporter's warnings. A failure is written to the host
// log ("Call to KFbxExporter::Initialize() failed." or "Error returned:", then the exporter's error
// text) and leaves nothing at `path`. True when the file is complete.
bool WriteFbxFile(KFbxSdkManager& manager, KFbxScene& scene, const char* path);
