#pragma once
// fbxtool's scene commands: `info` imports a file into a scene and reports
// on it, `convert` imports a file and exports the scene as FBX 6 (or 5.8),
// `thumbnail` imports a file and writes the picture of one of its takes.
// Errors are printed on standard error; the result is an exit code (0
// success, 1 the file failed).
#include <string>

// Fills `out` with the report (JSON when asked).
int RunInfo(const char* path, const char* password, bool json, std::string& out);
// encoding: 0 ASCII, 1 binary; a non-null `encryptWith` writes a binary file
// protected by that password; version 5800 writes an FBX 5.8 file in the
// version 5 layout instead of FBX 6.
int RunConvert(const char* in, const char* out, int encoding, const char* password,
               const char* encryptWith = nullptr, int version = 6000);

// How `thumbnail` stores its picture.
struct ThumbnailForm {
    bool deflate = false;
    bool ycbcr = false;
};
// Writes the thumbnail of take `take` of `path` (the current take, else the
// first with a thumbnail, when null) to `out` as a TIFF file.
int RunThumbnail(const char* path, const char* take, const char* out, const char* password,
                 ThumbnailForm form);
