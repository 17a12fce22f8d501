#pragma once
// fbxtool's scene commands: `info` imports a file into a scene and reports
// on it, `convert` imports a file and exports the scene as FBX 6 (or 5.8). Errors are
// printed on standard error; the result is an exit code (0 success, 1 the
// file failed).
#include <string>

// Fills `out` with the report (JSON when asked).
int RunInfo(const char* path, const char* password, bool json, std::string& out);
// encoding: 0 ASCII, 1 binary.
// version 5800 writes an FBX 5.8 file in the version 5 layout instead of FBX 6.
int RunConvert(const char* in, const char* out, int encoding, const char* password,
               int version = 6000);
