// The FBX 6 reader: opening, the content summary and the order of the scene's
// sections. Object blocks are read in kfbxreaderfbx6objects.cpp, property
// blocks in kfbxreaderfbx6properties.cpp, connections and global settings in
// kfbxreaderfbx6links.cpp.
#include "io/kfbxreaderfbx6.h"

#include <cstring>

#include "base/kalloc.h"
#include "base/kprogress.h"
#include "io/kfbxformats.h"
#include "io/kfbxreaderfbx6internal.h"
#include "io/kfbxthumbnailblock.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"

// Each call makes a new FBX 6 reader allocated with KNew and bound to the given manager.
KFbxReader* KFbxCreateReaderFbx6(KFbxSdkManager& manager) {
    return KNew<KFbxReaderFbx6>(manager);
}

KFbxReaderFbx6::KFbxReaderFbx6(KFbxSdkManager& manager) : KFbxReader(manager) {}

// Closes any open or locked file before deleting the read options made by GetReadOptions.
KFbxReaderFbx6::~KFbxReaderFbx6() {
    FileClose();
    KDelete(mReadOptions);
}

// Always returns false, so callers can write "return Fail(...)", "ok = Fail(...)" or "cond ||
// Fail(...)". The space before the name is written only when a name is given: ("Unreadable block",
// "Objects") gives "Unreadable block Objects".
bool KFbxReaderFbx6::Fail(int code, const char* what, const char* name) {
    GetError().SetLastError(code, "%s%s%s", what, name ? " " : "", name ? name : "");
    return false;
}

// Counts repairs made while reading and keeps only the text of the last one; ReadScene resets both
// at the start of each read.
void KFbxReaderFbx6::Mend(const char* what, const char* name) {
    ++mMendCount;
    mLastMend = KString::Format("%s %s", what, name ? name : "");
}

// ---- Opening ----

bool KFbxReaderFbx6::FinishOpen(bool opened) {
    if (opened) {
        GetError().ClearLastError();
        return true;
    }
    // A protected file whose password is missing or wrong stays open locked
    // (its damage was ruled out first); reading it asks for the password.
    if (mFbx.IsWrongPassword()) {
        mLocked = true;
        GetError().ClearLastError();
        return true;
    }
    // The low-level error is carried over; a code below 0 or above eFileNotCreated is reported as
    // eUnidentifiedError, and the project is closed so that no half-open file remains.
    const KError& e = mFbx.GetError();
    int code = e.GetLastErrorID();
    if (code < 0 || code > eFileNotCreated) code = eUnidentifiedError;
    GetError().SetLastError(code, "%s", e.GetLastErrorDetail());
    mFbx.ProjectClose();
    return false;
}

bool KFbxReaderFbx6::FileOpen(const char* path) {
    // Any earlier file, lock or header is dropped first; the path is kept so that Unlock can
    // reopen the same file.
    FileClose();
    mHeader = KFbxHeaderRecord();
    mPath = path ? path : "";
    mFbx.SetPassword(GetPassword());
    return FinishOpen(mFbx.ProjectOpen(path, &mHeader));
}

bool KFbxReaderFbx6::FileOpenMemory(const void* data, size_t size) {
    FileClose();
    mHeader = KFbxHeaderRecord();
    // Only the pointer and size are kept: Unlock reopens from this same buffer.
    mLockedData = data;
    mLockedSize = size;
    mFbx.SetPassword(GetPassword());
    return FinishOpen(mFbx.ProjectOpenMemory(data, size, &mHeader));
}

bool KFbxReaderFbx6::Unlock(const char* password) {
    // An empty or missing password falls back to the reader's own password; if that is empty too,
    // the file is reopened with no password at all.
    if (!password || !*password) password = GetPassword();
    KFbxHeaderRecord header;
    mFbx.SetPassword(*password ? password : nullptr);
    // The header is read into a local record and copied only on success, so a failed attempt
    // leaves mHeader as it was.
    bool opened = mLockedData ? mFbx.ProjectOpenMemory(mLockedData, mLockedSize, &header)
                              : mFbx.ProjectOpen(mPath.Buffer(), &header);
    if (opened) {
        mLocked = false;
        mHeader = header;
        return true;
    }
    // A wrong password leaves the file locked, so another Unlock can be tried.
    if (mFbx.IsWrongPassword())
        return Fail(eWrongPassword,
                    *password ? "Wrong password for the file" : "The file is password protected");
    // Changed on disk since it was opened: reported as opening would.
    mLocked = false;
    return FinishOpen(false);
}

// A file that is only locked (not open in mFbx) counts as closed with success, because wasLocked
// is returned.
bool KFbxReaderFbx6::FileClose() {
    const bool wasLocked = mLocked;
    mLocked = false;
    mPath = "";
    mLockedData = nullptr;
    mLockedSize = 0;
    if (!mFbx.IsOpen()) return wasLocked;
    return mFbx.ProjectClose();
}

bool KFbxReaderFbx6::IsFileOpen() {
    // A locked file counts as open even though nothing can be read until it is unlocked.
    return mFbx.IsOpen() || mLocked;
}

bool KFbxReaderFbx6::GetDefaultCameraResolution(KString& cameraName, KString& mode, double& width,
                                                double& height) {
    // A resolution with no camera name, or with a zero width or height, is reported as absent.
    if (!mHeader.mCameraResolutionPresent || mHeader.mCameraName[0] == '\0' ||
        mHeader.mCameraResolutionW == 0.0 || mHeader.mCameraResolutionH == 0.0)
        return false;
    cameraName = mHeader.mCameraName;
    mode = mHeader.mCameraResolutionMode;
    width = mHeader.mCameraResolutionW;
    height = mHeader.mCameraResolutionH;
    return true;
}

bool KFbxReaderFbx6::GetFileVersion(int& major, int& minor, int& revision) {
    major = minor = revision = 0;
    if (!mFbx.IsOpen() && !mLocked) return false;
    // A locked file's sections cannot be read, so its version comes from the header. Decoding 6100
    // gives major 6, minor 1, revision 0.
    const int v = mLocked ? mHeader.mFileVersion : mFbx.ProjectGetSectionVersion(0);
    major = v / 1000;
    minor = (v % 1000) / 100;
    revision = v % 100;
    return true;
}

// ---- Content summary ----

KStreamOptions* KFbxReaderFbx6::GetReadOptions() {
    return GetReadOptions(false);
}

KStreamOptionsFbx* KFbxReaderFbx6::GetReadOptions(bool previewOnly) {
    (void)previewOnly;  // the summary is read the same way either way
    if (!mFbx.IsOpen() && !mLocked) {
        Fail(eFileNotOpened, "No file is open to read the content summary of");
        return nullptr;
    }
    // The options object is made once and reused on later calls; the reader deletes it in its
    // destructor.
    if (!mReadOptions) mReadOptions = KNew<KStreamOptionsFbx>();
    if (!mReadOptions) {
        Fail(eUnidentifiedError, "Out of memory making the read options");
        return nullptr;
    }
    // Takes and counts are cleared on every call so values from an earlier summary never survive.
    mReadOptions->ClearTakes();
    for (int i = 0; i < KStreamOptionsFbx::eCountCount; ++i) mReadOptions->SetCount(i, 0);
    if (mLocked) return mReadOptions;  // nothing can be read before the password
    // A file with more than one section keeps its summary in the last section; otherwise the
    // counts are gathered from section 0.
    if (mFbx.ProjectGetSectionCount() > 1)
        ReadSummary(*mReadOptions);
    else
        ScanContent(*mReadOptions);
    return mReadOptions;
}

namespace {

void ReadTakeSpan(KFbx& fbx, const char* name, KTime& start, KTime& stop) {
    // A missing field leaves start and stop as they were.
    if (!fbx.FieldReadBegin(name)) return;
    start = fbx.FieldReadTime();
    stop = fbx.FieldReadTime();
    fbx.FieldReadEnd();
}

// One Take of a Takes block (summary or content): name, comments, spans.
void ReadTakeEntry(KFbx& fbx, KStreamOptionsFbx& options) {
    KStreamTakeInfo* take = options.AddTake(fbx.FieldReadString());
    // If the take cannot be added, or it has no block, no further details are read for it.
    if (!take || !fbx.FieldReadBlockBegin()) return;
    take->mDescription = fbx.FieldReadS("Comments", "");
    ReadTakeSpan(fbx, "LocalTime", take->mLocalStart, take->mLocalStop);
    ReadTakeSpan(fbx, "ReferenceTime", take->mReferenceStart, take->mReferenceStop);
    KFbxReadThumbnailBlock(fbx, take->mThumbnail);
    fbx.FieldReadBlockEnd();
}

// Names looked up by count index in ReadSummary: entry i fills count i.
const char* const kContentCounts[] = {"Model", "Device",     "Character",
                                      "Actor", "Constraint", "Media"};

}  // namespace

// The Takes block of the current level: the current take and each take.
void KFbxReaderFbx6::ReadTakeList(KStreamOptionsFbx& options) {
    // A missing Takes field leaves the options untouched; the loop stops at the first Take
    // instance that cannot be entered.
    if (!mFbx.FieldReadBegin("Takes", 0)) return;
    if (mFbx.FieldReadBlockBegin()) {
        options.SetCurrentTakeName(mFbx.FieldReadS("Current", ""));
        const int count = mFbx.FieldGetInstanceCount("Take");
        for (int i = 0; i < count && mFbx.FieldReadBegin("Take"); ++i) {
            ReadTakeEntry(mFbx, options);
            mFbx.FieldReadEnd();
        }
        mFbx.FieldReadBlockEnd();
    }
    mFbx.FieldReadEnd();
}

void KFbxReaderFbx6::ReadSummary(KStreamOptionsFbx& options) {
    const int last = mFbx.ProjectGetSectionCount() - 1;
    // A last section that cannot be opened, or one with no Summary field, falls back to scanning
    // section 0, which must be made current again first.
    if (!mFbx.ProjectOpenSection(last) || !mFbx.FieldReadBegin("Summary", 0)) {
        mFbx.ProjectOpenSection(0);
        ScanContent(options);
        return;
    }
    if (mFbx.FieldReadBlockBegin()) {
        if (mFbx.FieldReadBegin("ContentCount")) {
            if (mFbx.FieldReadBlockBegin()) {
                for (int i = 0; i < KStreamOptionsFbx::eCountCount; ++i)
                    options.SetCount(i, mFbx.FieldReadI(kContentCounts[i], 0));
                mFbx.FieldReadBlockEnd();
            }
            mFbx.FieldReadEnd();
        }
        ReadTakeList(options);
        mFbx.FieldReadBlockEnd();
    }
    mFbx.FieldReadEnd();
    // Section 0 is made current again because the scene is read from there.
    mFbx.ProjectOpenSection(0);
}

// Without a summary section: the counts come from the objects and the take
// list from the Takes block of section 0.
void KFbxReaderFbx6::ScanContent(KStreamOptionsFbx& options) {
    if (mFbx.FieldReadBegin("Objects", 0)) {
        if (mFbx.FieldReadBlockBegin()) {
            // Only models, media (counted from Video fields) and constraints are counted here; the
            // other counts keep the zeros set by GetReadOptions.
            options.SetCount(KStreamOptionsFbx::eModelCount, mFbx.FieldGetInstanceCount("Model"));
            options.SetCount(KStreamOptionsFbx::eMediaCount, mFbx.FieldGetInstanceCount("Video"));
            options.SetCount(KStreamOptionsFbx::eConstraintCount,
                             mFbx.FieldGetInstanceCount("Constraint"));
            mFbx.FieldReadBlockEnd();
        }
        mFbx.FieldReadEnd();
    }
    ReadTakeList(options);
}

// ---- Reading the scene ----

bool KFbxReaderFbx6::Read(KFbxScene& scene, KStreamOptions* options) {
    return ReadScene(scene, options);
}

bool KFbxReaderFbx6::ReadDefinitions() {
    mDefinitionCount = 0;
    // A file with no Definitions is read as having none, not as an error.
    if (!mFbx.FieldReadBegin("Definitions", 0)) return true;
    if (mFbx.FieldReadBlockBegin()) {
        // The counts only size progress; they are never trusted for more.
        mDefinitionCount = mFbx.FieldReadI("Count", 0);
        mFbx.FieldReadBlockEnd();
    } else if (mFbx.GetError().HasError()) {
        mFbx.FieldReadEnd();
        return Fail(eFileCorrupted, "Unreadable block", "Definitions");
    }
    mFbx.FieldReadEnd();
    return true;
}

bool KFbxReaderFbx6::ReadObjects(KFbxScene& scene) {
    if (!mFbx.FieldReadBegin("Objects", 0)) return true;
    // An Objects field with no block is read as having no objects unless the low-level reader
    // reports an error.
    if (!mFbx.FieldReadBlockBegin()) {
        mFbx.FieldReadEnd();
        return !mFbx.GetError().HasError() || Fail(eFileCorrupted, "Unreadable block", "Objects");
    }
    // Object readers share the file, manager, scene, options, name index and this reader through
    // this context.
    KFbxObjectReadContext context{mFbx, GetSdkManager(), scene, *mOptions, *mIndex, *this};
    bool ok = true;
    for (int i = 0; ok && i < mFbx.FieldGetCount(); ++i) {
        KString field = mFbx.FieldGetName(i);
        const int count = mFbx.FieldGetInstanceCount(field);
        for (int n = 0; ok && n < count && mFbx.FieldReadBegin(field, n); ++n) {
            // Each object field starts with its full name and subtype, read before its block is
            // entered.
            KString fullName = mFbx.FieldReadString();
            KString subType = mFbx.FieldReadString();
            if (mFbx.FieldReadBlockBegin()) {
                ok = KFbxReadObjectBlock(context, field, fullName, subType);
                mFbx.FieldReadBlockEnd();
            } else if (mFbx.GetError().HasError()) {
                ok = Fail(eFileCorrupted, "Unreadable block of object", fullName);
            }
            mFbx.FieldReadEnd();
            // One progress step per object; a cancellation stops the loop through ok.
            ok = ok && StepProgress(nullptr);
        }
    }
    // The Objects block is left even after a failure, so the file stays at the top level.
    mFbx.FieldReadBlockEnd();
    mFbx.FieldReadEnd();
    return ok;
}

bool KFbxReaderFbx6::StepProgress(const char* text) {
    KProgress& progress = KProgress::Get();
    if (text)
        progress.SetText(text);
    else
        progress.Step();
    // A cancellation is reported as an error so that the read stops and returns false.
    return !progress.IsCancelled() || Fail(eUnidentifiedError, "Operation canceled");
}

// The hooks below do nothing in the FBX 6 reader; KFbxReaderFbx overrides them to read the version
// 5 extras.
bool KFbxReaderFbx6::ReadModelExtras(KFbxObjectReadContext&, KFbxNode&, const char*) {
    return true;
}

bool KFbxReaderFbx6::ReadOtherObject(KFbxObjectReadContext&, const char*, const char*,
                                     const char*) {
    return true;  // kinds not read are skipped
}

bool KFbxReaderFbx6::ReadSceneExtras(KFbxObjectReadContext&) {
    return true;
}

bool KFbxReaderFbx6::ReadExtras(KFbxScene& scene) {
    // The extras read through the same kind of context as ReadObjects, so generic objects kept
    // there are added to the same index before ReadConnections looks names up.
    KFbxObjectReadContext context{mFbx, GetSdkManager(), scene, *mOptions, *mIndex, *this};
    return ReadSceneExtras(context);
}

bool KFbxReaderFbx6::ReadScene(KFbxScene& scene, KStreamOptions* options) {
    // Only KStreamOptionsFbx options can be used; anything else fails before the file is touched.
    if (!options || !options->IsA(&KStreamOptionsFbx::ClassInfo))
        return Fail(eStreamOptionsNotSet, "The options are not FBX stream options");
    auto* fbxOptions = static_cast<KStreamOptionsFbx*>(options);
    // A locked file is unlocked first with the password given in the options.
    if (mLocked && !Unlock(fbxOptions->GetPassword())) return false;
    if (!mFbx.IsOpen()) return Fail(eFileNotOpened, "No file is open to read");
    mOptions = fbxOptions;
    // The index lives only for this call; mIndex is cleared before returning so that it never
    // points to the destroyed index.
    KFbxReaderObjectIndex index;
    mIndex = &index;
    mMendCount = 0;
    mLastMend = "";
    GetError().ClearLastError();
    bool ok = mFbx.ProjectGetCurrentSection() == 0 || mFbx.ProjectOpenSection(0);
    if (!ok) Fail(eFileCorrupted, "Unreadable section", "0");
    // Connections name the root node "Model::Scene" whether or not the file
    // has an object of that name.
    KFbxNode* root = scene.GetRootNode();
    KFbxReadObject rootEntry{eReadRoot, root,  root,   root ? &root->GetProperties() : nullptr,
                             nullptr,   false, nullptr};
    // The root is indexed before any object is read, so connections naming "Model::Scene" always
    // find it.
    if (ok && (!root || !index.Add("Model::Scene", rootEntry)))
        ok = Fail(eUnidentifiedError, "Out of memory indexing", "Model::Scene");
    ok = ok && ReadDefinitions();
    // The definition counts only size the progress (clamped: never trusted).
    KProgress& progress = KProgress::Get();
    // Clamping example: a count of -5 gives 0 and 20,000,000 gives 16,777,216.
    progress.Begin(mDefinitionCount < 0           ? 0
                   : mDefinitionCount > (1 << 24) ? 1 << 24
                                                  : mDefinitionCount,
                   "Retrieving objects");
    // Connections are read after objects and extras because they look up names in the index those
    // two fill.
    ok = ok && ReadObjects(scene) && ReadExtras(scene) && ReadConnections();
    if (ok && mOptions->GetOption(KStreamOptionsFbx::eAnimation)) ok = ReadTakes(scene);
    if (ok && mOptions->GetOption(KStreamOptionsFbx::eGlobalSettings))
        ok = ReadGlobalSettings(scene);
    if (ok && mOptions->GetOption(KStreamOptionsFbx::eAnimation)) ReadThumbnails(scene);
    // Progress is ended whether or not the read succeeded.
    progress.End();
    mIndex = nullptr;
    mOptions = nullptr;
    return ok;
}
