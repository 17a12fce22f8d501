// Fuzz target of the thumbnail TIFF reader: any bytes, put in a file, either
// fail to read with an error or give a picture of an accepted size, which
// must then write and read back unchanged (as uncompressed RGB or RGBA).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "io/kfbxthumbnailtiff.h"
#include "scene/kfbxthumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string base = "/tmp/thumbnail_tiff_fuzz." + std::to_string(getpid());
    const std::string in = base + ".in.tiff", out = base + ".out.tiff";
    FILE* f = fopen(in.c_str(), "wb");
    if (!f) return 0;
    const bool written = fwrite(data, 1, size, f) == size;
    if (fclose(f) != 0 || !written) return 0;
    KFbxThumbnailTiff tiff;
    KFbxThumbnail picture;
    const bool read = tiff.Read(in.c_str(), picture);
    if (read == picture.IsEmpty() || read == tiff.GetError().HasError()) __builtin_trap();
    if (read) {
        if (picture.GetWidth() > KFbxThumbnail::kMaxEdge) __builtin_trap();
        KFbxThumbnail again;
        if (!tiff.Write(picture, out.c_str()) || !tiff.Read(out.c_str(), again) ||
            !(again == picture))
            __builtin_trap();
        remove(out.c_str());
    }
    remove(in.c_str());
    return 0;
}
