// Thumbnails as TIFF files: every written form opens in an independent TIFF
// reader (tiffinfo) with the tags it should have, and reads back; files that
// are not thumbnails fail cleanly.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "io/kfbxthumbnailtiff.h"
#include "scene/kfbxthumbnail.h"

namespace {

// A picture whose samples differ from pixel to pixel and from row to row.
KFbxThumbnail Pattern(int width, int height, KFbxThumbnail::EDataFormat format) {
    KFbxThumbnail t;
    EXPECT_TRUE(t.SetSize(width, height, format));
    // Each byte is i * 7 + i / 13 cut to 8 bits, so neighbouring samples differ and the pattern
    // shifts every 13 bytes; for example, byte 1 is 7 and byte 13 is 91 + 1 = 92.
    for (size_t i = 0; i < t.GetByteCount(); ++i) t.GetPixels()[i] = uint8_t(i * 7 + i / 13);
    return t;
}

// What tiffinfo prints for a file, and whether it succeeded.
bool TiffInfo(const std::string& path, std::string& out) {
    // tiffinfo's error output goes into the same pipe, so its messages reach out as well. The path
    // is single-quoted for the shell, so it must not contain a single quote.
    FILE* pipe = popen(("tiffinfo '" + path + "' 2>&1").c_str(), "r");
    if (!pipe) return false;
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    // pclose gives tiffinfo's exit status, so true means tiffinfo ran and exited with 0.
    return pclose(pipe) == 0;
}

bool HaveTiffInfo() {
    // command -v exits 0 only when the shell finds tiffinfo, and all of its output is discarded.
    return system("command -v tiffinfo >/dev/null 2>&1") == 0;
}

TEST(KFbxThumbnailTiff, EveryFormWrittenOpensElsewhereAndReadsBack) {
    if (!HaveTiffInfo()) GTEST_SKIP() << "tiffinfo (libtiff-tools) is not installed";
    struct Case {
        KFbxThumbnailTiff::ECompression compression;
        KFbxThumbnailTiff::EColourSpace colour;
        KFbxThumbnail::EDataFormat format;
        const char* compressionText;
        const char* colourText;
    };
    // Alpha is paired only with RGB, because a YCbCr write with alpha is refused in the failure
    // test below.
    const Case cases[] = {
        {KFbxThumbnailTiff::eCOMPRESSION_NONE, KFbxThumbnailTiff::eRGB, KFbxThumbnail::eRGB_24,
         "Compression Scheme: None", "Photometric Interpretation: RGB color"},
        {KFbxThumbnailTiff::eCOMPRESSION_DEFLATE, KFbxThumbnailTiff::eRGB, KFbxThumbnail::eRGBA_32,
         "Compression Scheme: AdobeDeflate", "Photometric Interpretation: RGB color"},
        {KFbxThumbnailTiff::eCOMPRESSION_NONE, KFbxThumbnailTiff::eRGB, KFbxThumbnail::eRGBA_32,
         "Compression Scheme: None", "Photometric Interpretation: RGB color"},
        {KFbxThumbnailTiff::eCOMPRESSION_NONE, KFbxThumbnailTiff::eYCBCR, KFbxThumbnail::eRGB_24,
         "Compression Scheme: None", "Photometric Interpretation: YCbCr"},
        {KFbxThumbnailTiff::eCOMPRESSION_DEFLATE, KFbxThumbnailTiff::eYCBCR, KFbxThumbnail::eRGB_24,
         "Compression Scheme: AdobeDeflate", "Photometric Interpretation: YCbCr"},
    };
    for (const Case& c : cases) {
        // Putting the three enum values in the name gives each case its own file.
        const std::string path = testing::TempDir() + "thumbnail_" + std::to_string(c.compression) +
                                 "_" + std::to_string(c.colour) + "_" + std::to_string(c.format) +
                                 ".tiff";
        SCOPED_TRACE(path);
        const KFbxThumbnail written = Pattern(40, 24, c.format);
        KFbxThumbnailTiff tiff;
        ASSERT_TRUE(tiff.Write(written, path.c_str(), c.compression, c.colour))
            << tiff.GetError().GetLastErrorDetail();
        std::string info;
        ASSERT_TRUE(TiffInfo(path, info)) << info;
        const int samples = written.GetSamplesPerPixel();
        // Each tag line must appear word for word in tiffinfo's output, so a change in tiffinfo's
        // wording breaks these checks as well.
        for (const std::string& expected :
             {std::string("Image Width: 40 Image Length: 24"), std::string("Bits/Sample: 8"),
              std::string(c.compressionText), std::string(c.colourText),
              "Samples/Pixel: " + std::to_string(samples), std::string("Rows/Strip: 1"),
              std::string("Resolution: 72, 72 pixels/inch"),
              std::string("Orientation: row 0 top, col 0 lhs"),
              std::string("Planar Configuration: single image plane")})
            EXPECT_NE(info.find(expected), std::string::npos) << expected << "\n" << info;
        // The unassociated-alpha tag must be present exactly when the format has four samples per
        // pixel.
        EXPECT_EQ(info.find("Extra Samples: 1<unassoc-alpha>") != std::string::npos, samples == 4)
            << info;

        KFbxThumbnail read;
        ASSERT_TRUE(tiff.Read(path.c_str(), read)) << tiff.GetError().GetLastErrorDetail();
        ASSERT_EQ(read.GetWidth(), 40);
        ASSERT_EQ(read.GetHeight(), 24);
        ASSERT_EQ(read.GetDataFormat(), c.format);
        // YCbCr rounds each sample; alpha and RGB come back exactly.
        const int tolerance = c.colour == KFbxThumbnailTiff::eYCBCR ? 2 : 0;
        int worst = 0;
        for (size_t i = 0; i < read.GetByteCount(); ++i) {
            const int d = std::abs(int(read.GetPixels()[i]) - int(written.GetPixels()[i]));
            // A difference in a pixel's fourth sample (alpha) is multiplied by 100, so an alpha
            // error of 1 gives 100 and fails even the YCbCr tolerance of 2.
            worst = std::max(worst, i % size_t(samples) == 3 ? d * 100 : d);
        }
        EXPECT_LE(worst, tolerance);
        // The file is removed only when every ASSERT above passed, because a failed ASSERT leaves
        // the test at once.
        std::remove(path.c_str());
    }
}

// A picture libtiff makes in a form of its own (grey, 16 bits) still reads,
// through the RGBA conversion.
TEST(KFbxThumbnailTiff, OtherPicturesReadThroughTheGeneralConversion) {
    const std::string path = testing::TempDir() + "thumbnail_grey16.tiff";
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 3u);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2u);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The RGBA conversion scales 16-bit grey down to 8 bits, so 0 reads as 0 and 65535 as 255. Row
    // 0 byte 6 is the red of pixel 2, and row 1 byte 1 is the green of pixel 0.
    const uint16_t rows[2][3] = {{0, 32768, 65535}, {65535, 0, 0}};
    for (uint32_t y = 0; y < 2; ++y)
        ASSERT_EQ(TIFFWriteScanline(t, const_cast<uint16_t*>(rows[y]), y, 0), 1);
    TIFFClose(t);
    KFbxThumbnailTiff tiff;
    KFbxThumbnail read;
    ASSERT_TRUE(tiff.Read(path.c_str(), read)) << tiff.GetError().GetLastErrorDetail();
    // The byte offsets checked below count on three bytes per pixel.
    ASSERT_EQ(read.GetDataFormat(), KFbxThumbnail::eRGB_24);
    EXPECT_EQ(read.GetRow(0)[0], 0);
    EXPECT_EQ(read.GetRow(0)[6], 255);
    EXPECT_EQ(read.GetRow(1)[1], 255);
    std::remove(path.c_str());
}

TEST(KFbxThumbnailTiff, FilesThatAreNoThumbnailFailWithTheirReason) {
    const std::string dir = testing::TempDir();
    const std::string good = dir + "thumbnail_good.tiff";
    KFbxThumbnailTiff tiff;
    // This valid file supplies the bytes that are cut up below to make broken files.
    ASSERT_TRUE(tiff.Write(Pattern(16, 16, KFbxThumbnail::eRGB_24), good.c_str()));
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});

    const std::string wide = dir + "thumbnail_wide.tiff";
    TIFF* t = TIFFOpen(wide.c_str(), "w");
    ASSERT_NE(t, nullptr);
    // The image is one pixel wider than kMaxEdge, so the file opens as a TIFF but must be refused
    // as unsupported, not as unopenable.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(KFbxThumbnail::kMaxEdge + 1));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    std::string row(KFbxThumbnail::kMaxEdge + 1, '\0');
    ASSERT_EQ(TIFFWriteScanline(t, row.data(), 0, 0), 1);
    TIFFClose(t);

    struct Case {
        const char* name;
        std::string bytes;  // written to the file unless empty
        int code;
    };
    // The missing case writes no file, the garbage case holds 300 'x' bytes, the cut case keeps
    // the first half, and strips_cut keeps the first 400 and the last 200 bytes.
    const Case cases[] = {
        {"thumbnail_missing.tiff", "", KFbxThumbnailTiff::eFileNotOpened},
        {"thumbnail_garbage.tiff", std::string(300, 'x'), KFbxThumbnailTiff::eFileNotOpened},
        {"thumbnail_cut.tiff", bytes.substr(0, bytes.size() / 2),
         KFbxThumbnailTiff::eFileNotOpened},
        {"thumbnail_strips_cut.tiff", bytes.substr(0, 400) + bytes.substr(bytes.size() - 200),
         KFbxThumbnailTiff::eFileNotOpened},
        {"thumbnail_wide.tiff", "", KFbxThumbnailTiff::eUnsupportedImage},
    };
    for (const Case& c : cases) {
        const std::string path = dir + c.name;
        // Empty bytes leave the path untouched: absent for the missing case, and the libtiff file
        // made above for the wide case.
        if (!c.bytes.empty()) std::ofstream(path, std::ios::binary) << c.bytes;
        KFbxThumbnail read;
        EXPECT_FALSE(tiff.Read(path.c_str(), read)) << c.name;
        // A failed read must leave the thumbnail empty.
        EXPECT_TRUE(read.IsEmpty()) << c.name;
        // The exact code is checked only for the missing file and for codes other than
        // eFileNotOpened. A damaged file only has to report some error.
        if (c.code != KFbxThumbnailTiff::eFileNotOpened || c.bytes.empty()) {
            EXPECT_EQ(tiff.GetError().GetLastErrorID(), c.code) << c.name;
        }
        EXPECT_TRUE(tiff.GetError().HasError()) << c.name;
        std::remove(path.c_str());
    }
    std::remove(good.c_str());

    KFbxThumbnail empty;
    // An empty thumbnail is refused.
    EXPECT_FALSE(tiff.Write(empty, (dir + "thumbnail_empty.tiff").c_str()));
    // YCbCr with alpha would be a file no TIFF reader opens.
    const std::string ycbcra = dir + "thumbnail_ycbcra.tiff";
    EXPECT_FALSE(tiff.Write(Pattern(2, 2, KFbxThumbnail::eRGBA_32), ycbcra.c_str(),
                            KFbxThumbnailTiff::eCOMPRESSION_NONE, KFbxThumbnailTiff::eYCBCR));
    EXPECT_EQ(tiff.GetError().GetLastErrorID(), KFbxThumbnailTiff::eUnsupportedImage);
    // A refused write must leave no file behind.
    EXPECT_FALSE(std::ifstream(ycbcra).good());
    EXPECT_FALSE(tiff.Write(Pattern(2, 2, KFbxThumbnail::eRGB_24),
                            (dir + "no/such/folder/thumbnail.tiff").c_str()));
    EXPECT_EQ(tiff.GetError().GetLastErrorID(), KFbxThumbnailTiff::eFileNotCreated);
}

// A row that cannot be written (here: the file may not grow past 4 KiB) ends
// the write with its own message, and nothing is left under the name.
TEST(KFbxThumbnailTiff, ARowThatCannotBeWrittenIsReported) {
    const std::string path = testing::TempDir() + "thumbnail_full_disk.tiff";
    std::remove(path.c_str());
    // The size limit is set in a child process, so the test runner itself keeps writing without
    // limit.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        // A 64x64 RGB picture has 12288 bytes of pixels, more than 4096, so a row write fails
        // partway through.
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        KFbxThumbnailTiff tiff;
        const bool written = tiff.Write(Pattern(64, 64, KFbxThumbnail::eRGB_24), path.c_str());
        const bool reported =
            tiff.GetError().GetLastErrorID() == KFbxThumbnailTiff::eWriteFailed &&
            strcmp(tiff.GetError().GetLastErrorDetail(), "failure in WriteScanline\n") == 0;
        // _exit skips the child's copy of the test framework's exit handlers. The exit code is how
        // the result reaches the parent.
        _exit(!written && reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The failed write must not leave a partial file under the name.
    EXPECT_FALSE(std::ifstream(path).good());
}

}  // namespace
