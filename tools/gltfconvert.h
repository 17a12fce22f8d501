#pragma once
// fbxtool convert with a ".gltf" or ".glb" output: imports IN and writes the
// scene as glTF 2.0 (gltf/kgltfwriter.h). Exit code 0 on success, 1 when the
// input cannot be read or the output written, 2 when an FBX-only option
// (a password for the output, --version 5800) is given.
int RunGltfConvert(const char* in, const char* out, const char* password, const char* encryptWith,
                   int version);
