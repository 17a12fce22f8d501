#pragma once
// fbxtool's scene commands: `info` imports a file into a scene and reports
// on it, `convert` imports a file and exports the scene as FBX 6. Errors are
// printed on standard error; the result is an exit code (0 success, 1 the
// file failed).
#include <string>

// Fills `out` with the report (JSON when asked).
int RunInfo(const char* path, const char* password, bool json, std::string& out);
// encoding: 0 ASCII, 1 binary.
int RunConvert(const char* in, const char* out, int encoding, const char* password);
