// The FBX 6 reader: take thumbnails from the content summary, and media
// files embedded in video blocks.
#include "io/kfbxreaderfbx6media.h"

#include <cstring>

#include "io/kfbxreaderfbx6.h"
#include "io/kfbxthumbnailblock.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxvideo.h"

namespace {

KFbxTakeInfo* FindTake(KFbxScene& scene, const char* name) {
    for (int i = 0; i < scene.GetTakeInfoCount(); ++i) {
        KFbxTakeInfo* info = scene.GetTakeInfo(i);
        if (info && strcmp(info->mName.Buffer(), name) == 0) return info;
    }
    return nullptr;
}

// Each Take of the summary's Takes block that names a take of the scene.
void ReadTakeThumbnails(KFbx& fbx, KFbxScene& scene) {
    if (!fbx.FieldReadBegin("Takes", 0)) return;
    if (fbx.FieldReadBlockBegin()) {
        const int count = fbx.FieldGetInstanceCount("Take");
        for (int i = 0; i < count && fbx.FieldReadBegin("Take", i); ++i) {
            KFbxTakeInfo* info = FindTake(scene, fbx.FieldReadString());
            if (info && fbx.FieldReadBlockBegin()) {
                KFbxReadThumbnailBlock(fbx, info->mThumbnail);
                fbx.FieldReadBlockEnd();
            }
            fbx.FieldReadEnd();
        }
        fbx.FieldReadBlockEnd();
    }
    fbx.FieldReadEnd();
}

}  // namespace

// The summary is optional: one that cannot be read leaves the takes without
// thumbnails and is counted as a mend, not as a failure of the scene.
void KFbxReaderFbx6::ReadThumbnails(KFbxScene& scene) {
    const int last = mFbx.ProjectGetSectionCount() - 1;
    if (last < 1 || scene.GetTakeInfoCount() == 0) return;
    if (mFbx.ProjectOpenSection(last) && mFbx.FieldReadBegin("Summary", 0)) {
        if (mFbx.FieldReadBlockBegin()) {
            ReadTakeThumbnails(mFbx, scene);
            mFbx.FieldReadBlockEnd();
        }
        mFbx.FieldReadEnd();
    }
    if (mFbx.GetError().HasError()) {
        Mend("Unreadable content summary; thumbnails left out:",
             mFbx.GetError().GetLastErrorDetail());
        mFbx.GetError().ClearLastError();
    }
    mFbx.ProjectOpenSection(0);
}

namespace {

// Writes the selected Content field under the first name the field file
// accepts (it keeps only a safe base name inside the ".fbm" folder).
bool ExtractContent(KFbx& fbx, KFbxVideo& video, char* path, size_t size) {
    const KString nameOnly = video.GetNameOnly();
    const char* candidates[] = {video.GetFileName(), video.GetRelativeFileName(), nameOnly.Buffer(),
                                "media"};
    for (const char* name : candidates) {
        if (!name || !*name) continue;
        if (fbx.FieldReadEmbeddedFile(name, path, size)) return true;
        if (fbx.GetError().GetLastErrorID() != KFbx::eInvalidData) return false;
        fbx.GetError().ClearLastError();  // a refused name: try the next
    }
    return false;
}

}  // namespace

void KFbxReadVideoContent(KFbxObjectReadContext& c, KFbxVideo& video) {
    KFbx& fbx = c.mFbx;
    if (!*c.mReader.GetFilePath() || !fbx.FieldReadBegin("Content", 0)) return;
    size_t length = 0;
    const bool content = fbx.FieldGetValueType() == 'R' && fbx.FieldReadRaw(&length) && length;
    fbx.FieldReadEnd();
    if (content && fbx.FieldReadBegin("Content", 0)) {
        char path[8192];
        if (ExtractContent(fbx, video, path, sizeof path)) {
            // Relative to the folder of the FBX file: "<file>.fbm/<name>".
            const char* folder = strrchr(path, '/');
            const char* fbm = folder ? folder : path;
            while (fbm > path && fbm[-1] != '/') --fbm;
            video.SetFileName(path);
            video.SetRelativeFileName(fbm);
        } else {
            c.mReader.Mend("Embedded media not written out:", fbx.GetError().GetLastErrorDetail());
            fbx.GetError().ClearLastError();
        }
        fbx.FieldReadEnd();
    }
}
