// What binary files carry besides the scene: the thumbnail of each take in
// the content summary, and media files embedded in video blocks, written
// out beside the file when it is read.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "io/fbxfile/kfbx.h"
#include "io/kfbxexporter.h"
#include "io/kfbximporter.h"
#include "io/kfbxreaderfbx6.h"
#include "io/kfbxthumbnailblock.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxrender.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxtexture.h"
#include "scene/kfbxvideo.h"

namespace {

// Returns the whole file byte for byte, with binary mode keeping zero bytes and line ends. A file
// that cannot be opened gives the marker text "(missing)", so an expectation against real content
// fails with a readable value instead of an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("(missing)");
}

bool Exists(const std::string& path) {
    // Only tells whether the path opens for reading, so a file that exists but cannot be read
    // counts as absent.
    return std::ifstream(path).good();
}

// A scene with a mesh (so that there is something to draw) and two takes:
// "Given" with a picture of its own, "Drawn" without.
KFbxScene* SceneWithTakes(KFbxSdkManager& manager, KFbxThumbnail& given) {
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxMesh* mesh = manager.CreateKFbxMesh();
    KFbxNode* node = manager.CreateKFbxNode("Plate");
    // A failed creation, or a mesh that refuses three control points, makes the helper return
    // null, which each caller asserts against.
    if (!scene || !mesh || !node || !mesh->InitControlPoints(3)) return nullptr;
    mesh->SetControlPointAt(KgeTVector(0, 0, 0), 0);
    mesh->SetControlPointAt(KgeTVector(1, 0, 0), 1);
    mesh->SetControlPointAt(KgeTVector(0, 1, 0), 2);
    // One triangle over control points 0, 1 and 2 gives the renderer a surface to draw for the
    // take left without a picture.
    mesh->BeginPolygon();
    for (int i = 0; i < 3; ++i) mesh->AddPolygon(i);
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    // Only the "Given" take gets pixels. Sizing it as RGBA 32 at the default size sets how many
    // bytes GetByteCount reports for the fill below.
    if (!given.SetSize(KFbxThumbnail::kDefaultSize, KFbxThumbnail::kDefaultSize,
                       KFbxThumbnail::eRGBA_32))
        return nullptr;
    // Each byte is i × 31 cut to a byte, so byte 9 holds 279 − 256 = 23. The pattern changes from
    // byte to byte, so a picture that was shifted, truncated or replaced by a rendering would not
    // compare equal.
    for (size_t i = 0; i < given.GetByteCount(); ++i) given.GetPixels()[i] = uint8_t(i * 31);
    KFbxTakeInfo take;
    take.mName = "Given";
    // The take holds its own thumbnail value, while the caller keeps `given` to compare against
    // after reading.
    take.mThumbnail = given;
    KFbxTakeInfo drawn;
    drawn.mName = "Drawn";
    // Both takes must be accepted; a refusal of either returns null, just like a failed creation.
    return scene->SetTakeInfo(take) && scene->SetTakeInfo(drawn) ? scene : nullptr;
}

bool Export(KFbxSdkManager& manager, KFbxScene& scene, const std::string& path, bool binary,
            bool embed = false) {
    // Every export in this file goes through here. Exports differ only in binary or ASCII layout
    // and in whether media are embedded, which defaults to off.
    KFbxExporter* exporter = CreateKFbxExporter(manager);
    exporter->Initialize(path.c_str());
    exporter->SetFileModeBinary(binary);
    auto* options = static_cast<KStreamOptionsFbx*>(exporter->GetExportOptions());
    options->SetOption(KStreamOptionsFbx::eEmbedMedia, embed);
    bool ok = exporter->Export(scene);
    // The exporter's error detail is streamed into the failure message. The result is also
    // returned so that callers can stop with ASSERT.
    EXPECT_TRUE(ok) << exporter->GetError().GetLastErrorDetail();
    return ok;
}

KFbxScene* Import(KFbxSdkManager& manager, const std::string& path) {
    KFbxImporter* importer = CreateKFbxImporter(manager);
    KFbxScene* scene = manager.CreateKFbxScene();
    // Initialize and Import run in order and short-circuit, so a file that cannot be opened is
    // never imported. On failure null is returned and the reason is recorded.
    bool ok = importer->Initialize(path.c_str()) && importer->Import(*scene);
    EXPECT_TRUE(ok) << importer->GetError().GetLastErrorDetail();
    return ok ? scene : nullptr;
}

TEST(KFbxMedia, TakeThumbnailsRoundTripAndTakesWithoutOneGetARendering) {
    KFbxSdkManager manager;
    KFbxThumbnail given;
    KFbxScene* scene = SceneWithTakes(manager, given);
    ASSERT_NE(scene, nullptr);
    const std::string path = testing::TempDir() + "media_thumbnails.fbx";
    // The binary layout is used because the content summary that holds the take thumbnails exists
    // only there, as the ASCII case at the end shows.
    ASSERT_TRUE(Export(manager, *scene, path, true));
    // The writer leaves the scene's own takes as they were.
    EXPECT_TRUE(scene->GetTakeInfo("Drawn")->mThumbnail.IsEmpty());

    KFbxScene* back = Import(manager, path);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->GetTakeInfo("Given"), nullptr);
    // The given picture must come back with the same size, format and bytes.
    EXPECT_TRUE(back->GetTakeInfo("Given")->mThumbnail == given);
    const KFbxThumbnail& drawn = back->GetTakeInfo("Drawn")->mThumbnail;
    // The take that had no picture gets one at the default size, but in RGB 24 rather than the
    // given RGBA 32. This shows it is a fresh rendering and not a copy of the other take.
    ASSERT_EQ(drawn.GetWidth(), KFbxThumbnail::kDefaultSize);
    ASSERT_EQ(drawn.GetDataFormat(), KFbxThumbnail::eRGB_24);
    KFbxThumbnail expected;
    // The expected rendering is made from the scene that was exported, so the comparison holds
    // only if the writer draws exactly what this call draws.
    ASSERT_TRUE(KFbxRenderThumbnail(*scene, expected, KFbxThumbnail::kDefaultSize));
    EXPECT_TRUE(drawn == expected);

    // The content summary alone tells them too, before the scene is read.
    KFbxImporter* importer = CreateKFbxImporter(manager);
    // Initialize runs alone, with no Import, so the takes and pictures checked below come from the
    // summary only.
    ASSERT_TRUE(importer->Initialize(path.c_str()));
    ASSERT_EQ(importer->GetTakeCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const KStreamTakeInfo* take = importer->GetTakeInfo(i);
        // Takes are matched by name rather than by position, because the test does not fix the
        // order in which the summary lists them.
        EXPECT_TRUE(take->mThumbnail == (take->mName == "Given" ? given : expected)) << i;
    }

    // Read again and written again, the pictures stay.
    const std::string again = testing::TempDir() + "media_thumbnails_again.fbx";
    // The re-read scene's "Drawn" take now carries the rendering, so this second write must keep
    // that picture rather than drop it.
    ASSERT_TRUE(Export(manager, *back, again, true));
    KFbxScene* third = Import(manager, again);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->GetTakeInfo("Given")->mThumbnail == given);
    EXPECT_TRUE(third->GetTakeInfo("Drawn")->mThumbnail == expected);

    // An ASCII file has no summary to keep them in.
    const std::string ascii = testing::TempDir() + "media_thumbnails_ascii.fbx";
    ASSERT_TRUE(Export(manager, *scene, ascii, false));
    KFbxScene* fromAscii = Import(manager, ascii);
    ASSERT_NE(fromAscii, nullptr);
    // An ASCII file loses even the given thumbnail, so an empty picture here is the expected
    // outcome.
    EXPECT_TRUE(fromAscii->GetTakeInfo("Given")->mThumbnail.IsEmpty());
}

// Thumbnail blocks that hold no usable picture are passed over, whatever
// sizes they claim, without allocating for them.
TEST(KFbxMedia, ThumbnailBlocksThatDisagreeWithThemselvesAreIgnored) {
    // Each case writes a single Thumbnail block with the given Format, Size and ImageEncoding and
    // dataBytes bytes of 'p'. It also states whether reading that block must yield a picture.
    struct Case {
        const char* what;
        int format, size, encoding;
        int dataBytes;  // -1: the data is a string, not raw bytes
        bool usable;
    };
    // The usable rows carry exactly 4 × 4 × 3 = 48 and 2 × 2 × 4 = 16 bytes. One byte less or
    // more, a size of 1 << 30 or −4, an unknown format or encoding, or data written as a string
    // each make the block unusable.
    const Case cases[] = {
        {"good", 0, 4, 0, 48, true},
        {"good RGBA", 1, 2, 0, 16, true},
        {"short data", 0, 4, 0, 47, false},
        {"long data", 0, 4, 0, 49, false},
        {"huge size", 0, 1 << 30, 0, 48, false},
        {"negative size", 0, -4, 0, 48, false},
        {"unknown format", 7, 4, 0, 48, false},
        {"unknown encoding", 0, 4, 1, 48, false},
        {"data as text", 0, 4, 0, -1, false},
    };
    for (const Case& c : cases) {
        KFbx writer;
        ASSERT_TRUE(writer.ProjectCreateMemory(true, false));
        writer.FieldWriteBegin("Thumbnail");
        writer.FieldWriteBlockBegin();
        writer.FieldWriteI("Version", 100);
        writer.FieldWriteI("Format", c.format);
        writer.FieldWriteI("Size", c.size);
        writer.FieldWriteI("ImageEncoding", c.encoding);
        // The text case still uses 48 characters, so only the field type differs from the "good"
        // row.
        const std::string data(c.dataBytes < 0 ? 48 : size_t(c.dataBytes), 'p');
        writer.FieldWriteBegin("ImageData");
        if (c.dataBytes < 0)
            writer.FieldWriteString(data.c_str());
        else
            writer.FieldWriteRaw(data.data(), int(data.size()));
        writer.FieldWriteEnd();
        writer.FieldWriteBlockEnd();
        writer.FieldWriteEnd();
        ASSERT_TRUE(writer.ProjectClose());
        size_t size = 0;
        const uint8_t* bytes = writer.GetMemoryResult(&size);
        // The reader is given its own copy of the written bytes as a string.
        const std::string file(reinterpret_cast<const char*>(bytes), size);

        KFbx reader;
        ASSERT_TRUE(reader.ProjectOpenMemory(file.data(), file.size())) << c.what;
        KFbxThumbnail thumbnail;
        // In every case the return value and the emptiness of the thumbnail must both agree with
        // `usable`.
        EXPECT_EQ(KFbxReadThumbnailBlock(reader, thumbnail), c.usable) << c.what;
        EXPECT_EQ(thumbnail.IsEmpty(), !c.usable) << c.what;
        // Passing over a bad block does not set an error on the reader.
        EXPECT_FALSE(reader.GetError().HasError()) << c.what;
        if (c.usable) {
            // A usable picture starts with the 'p' fill, which shows the raw bytes were taken as
            // pixels.
            EXPECT_EQ(thumbnail.GetPixels()[0], 'p');
        }
    }
}

// A scene whose texture shows a media file, written with the media embedded.
bool WriteWithMedia(KFbxSdkManager& manager, const std::string& media, const std::string& path) {
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxTexture* texture = manager.CreateKFbxTexture("Paint");
    KFbxVideo* video = manager.CreateKFbxVideo("Paint");
    KFbxMesh* mesh = manager.CreateKFbxMesh();
    KFbxNode* node = manager.CreateKFbxNode("Board");
    // A failed creation, or a mesh without three control points, returns false before anything is
    // exported.
    if (!scene || !texture || !video || !mesh || !node || !mesh->InitControlPoints(3)) return false;
    video->SetFileName(media.c_str());
    // This relative name is not the one the reader later reports. That name is built from the
    // folder and the source file's own name.
    video->SetRelativeFileName("paint.png");
    texture->SetFileName(media.c_str());
    // The texture points at the video, which carries the file names used for embedding.
    texture->SetVideo(video);
    mesh->BeginPolygon(-1, 0);
    for (int i = 0; i < 3; ++i) mesh->AddPolygon(i);
    mesh->AddTexture(texture);
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    scene->AddTexture(texture);
    // Embedding is turned on, so the source file's bytes go into the written file.
    return Export(manager, *scene, path, true, true);
}

TEST(KFbxMedia, EmbeddedMediaAreWrittenOutBesideTheFileAndTheVideoPointsThere) {
    const std::string dir = testing::TempDir();
    const std::string media = dir + "media_source_paint.png";
    // The length 40 is passed explicitly so that the literal's zero byte and the text after it are
    // kept. This checks that the media are copied as bytes and not as a C string.
    const std::string content("\x89PNG\r\n\x1a\n not really a picture\0 with a zero", 40);
    std::ofstream(media, std::ios::binary) << content;
    const std::string path = dir + "media_embedded.fbx";
    {
        KFbxSdkManager manager;
        ASSERT_TRUE(WriteWithMedia(manager, media, path));
    }
    std::remove(media.c_str());  // only the copy inside the file is left

    KFbxSdkManager manager;
    ASSERT_NE(Import(manager, path), nullptr);
    KFbxVideo* video = manager.FindVideo("Paint");
    ASSERT_NE(video, nullptr);
    // The folder takes the file's name with ".fbm" in place of ".fbx" and sits beside it. The
    // media keep the source file's name, not the "paint.png" given as the relative name.
    const std::string extracted = dir + "media_embedded.fbm/media_source_paint.png";
    EXPECT_EQ(video->GetFileName(), extracted);
    EXPECT_STREQ(video->GetRelativeFileName(), "media_embedded.fbm/media_source_paint.png");
    // The extracted file must match all 40 bytes, including the zero byte.
    EXPECT_EQ(ReadFile(extracted), content);

    // Read from memory there is no folder to write into: names stay.
    const std::string bytes = ReadFile(path);
    KFbxSdkManager memoryManager;
    KFbxReaderFbx6 reader(memoryManager);
    // The reader class is used directly on a buffer rather than a path.
    ASSERT_TRUE(reader.FileOpenMemory(bytes.data(), bytes.size()));
    KFbxScene* scene = memoryManager.CreateKFbxScene();
    ASSERT_TRUE(reader.Read(*scene, reader.GetReadOptions(false)));
    // With nothing extracted, the video keeps the absolute name of the source file, even though
    // that file was removed.
    EXPECT_EQ(memoryManager.FindVideo("Paint")->GetFileName(), media);
    // Nothing is written under a "(memory).fbm" folder either.
    EXPECT_FALSE(Exists("(memory).fbm/media_source_paint.png"));
}

// A file whose video names a path outside the ".fbm" folder (or only a
// folder) gets its media written inside it all the same.
TEST(KFbxMedia, EmbeddedMediaNeverLeaveTheirFolder) {
    const std::string dir = testing::TempDir();
    struct Case {
        const char* fileName;
        const char* written;  // the name given inside the folder
    };
    // Each name is cut to its last component, whether it is split by '/' or '\\' or follows a
    // drive prefix such as "C:". ".." leaves no component, so the video's own name "Clip" is used.
    const Case cases[] = {
        {"../../escape.bin", "escape.bin"},
        {"..\\..\\windows.bin", "windows.bin"},
        {"/etc/absolute.bin", "absolute.bin"},
        {"C:up.bin", "up.bin"},
        {"..", "Clip"},  // no name of its own: the video's
    };
    int n = 0;
    for (const Case& c : cases) {
        // A numbered stem per case gives each file its own ".fbm" folder.
        const std::string stem = "media_hostile" + std::to_string(n++);
        const std::string path = dir + stem + ".fbx";
        KFbx writer;
        // The file is written field by field: an Objects block holding one Video with both file
        // names set to the case's name and a raw Content payload.
        ASSERT_TRUE(writer.ProjectCreate(path.c_str(), true, false));
        writer.FieldWriteBegin("Objects");
        writer.FieldWriteBlockBegin();
        writer.FieldWriteBegin("Video");
        // These are the video's two strings: the typed name "Video::Clip" and the plain name
        // "Clip". FindVideo looks up the plain name, and the ".." case falls back to it.
        writer.FieldWriteString("Video::Clip");
        writer.FieldWriteString("Clip");
        writer.FieldWriteBlockBegin();
        writer.FieldWriteS("Filename", c.fileName);
        writer.FieldWriteS("RelativeFilename", c.fileName);
        writer.FieldWriteBegin("Content");
        // Seven raw bytes, the length of the word itself, so ReadFile must return exactly
        // "payload".
        writer.FieldWriteRaw("payload", 7);
        writer.FieldWriteEnd();
        writer.FieldWriteBlockEnd();
        writer.FieldWriteEnd();
        writer.FieldWriteBlockEnd();
        writer.FieldWriteEnd();
        ASSERT_TRUE(writer.ProjectClose());

        KFbxSdkManager manager;
        ASSERT_NE(Import(manager, path), nullptr) << c.fileName;
        const std::string inside = dir + stem + ".fbm/" + c.written;
        EXPECT_EQ(ReadFile(inside), "payload") << c.fileName;
        // The video is pointed at the copy inside the folder, not at the name stored in the file.
        EXPECT_EQ(manager.FindVideo("Clip")->GetFileName(), inside) << c.fileName;
        // This is the place two levels above the temporary folder where the first case's name
        // would land if it were followed.
        EXPECT_FALSE(Exists(dir + "../../escape.bin"));
        std::remove(inside.c_str());
    }
}

}  // namespace
