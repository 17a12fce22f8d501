#pragma once
// KStreamOptionsFbx: the options the FBX reader and writer take. Fourteen
// switches and six content counts, addressed by index; an index out of range
// is ignored when setting and reads as false or 0. It also carries the password
// of encrypted files, the chosen take and the take list that reading the
// content summary fills.
#include "base/kblockarray.h"
#include "base/kexport.h"
#include "base/kstring.h"
#include "base/ktime.h"
#include "model/kstreamoptions.h"
#include "scene/kfbxthumbnail.h"

// One take of a file, as listed by its content summary.
struct NVX_API KStreamTakeInfo {
    KString mName;
    KString mDescription;
    KTime mLocalStart, mLocalStop;
    KTime mReferenceStart, mReferenceStop;
    KFbxThumbnail mThumbnail;  // empty when the summary has none
    bool mSelect = true;
};

class NVX_API KStreamOptionsFbx : public KStreamOptions {
    KCLASS_DECLARE(KStreamOptionsFbx)

  public:
    // Switches; all on by default except eReduceConstantKeys and eEmbedMedia.
    enum EOption {
        eNodeAttributes = 0,  // write the attribute of each model inside it
        eMaterials = 1,
        eTextures = 2,
        eMedia = 3,
        eLinks = 4,  // deformers: skins, clusters and links
        eShapes = 5,
        eGobos = 6,
        eAnimation = 7,   // takes
        eCharacters = 8,  // poses, characters, control sets and their constraints
        eGlobalSettings = 9,
        ePivots = 10,
        eReduceConstantKeys = 11,  // on the transform curves of each take read
        eEmbedMedia = 12,          // write media files' content into binary files
        eConstraints = 13,
        eOptionCount = 14
    };
    // Content counts filled from the content summary; 0 by default.
    enum ECount {
        eModelCount = 0,
        eDeviceCount = 1,
        eCharacterCount = 2,
        eActorCount = 3,
        eConstraintCount = 4,
        eMediaCount = 5,
        eCountCount = 6
    };

    KStreamOptionsFbx();
    ~KStreamOptionsFbx() override;

    void SetOption(int index, bool value);
    bool GetOption(int index) const;
    void SetCount(int index, int value);
    int GetCount(int index) const;
    // Switches back to their defaults, counts to 0, the take list emptied.
    void Reset() override;

    const char* GetPassword() const { return mPassword.Buffer(); }
    void SetPassword(const char* password) { mPassword = password ? password : ""; }
    const char* GetCurrentTakeName() const { return mCurrentTake.Buffer(); }
    void SetCurrentTakeName(const char* name) { mCurrentTake = name ? name : ""; }

    // The take list; the options own the entries.
    int GetTakeCount() const { return mTakes.GetCount(); }
    KStreamTakeInfo* GetTake(int index) const;   // null out of range
    KStreamTakeInfo* AddTake(const char* name);  // null when memory runs out
    void ClearTakes();

  private:
    bool mOptions[eOptionCount];
    int mCounts[eCountCount];
    KString mPassword;
    KString mCurrentTake;
    KBlockArrayOf<KStreamTakeInfo*> mTakes{16};
};
