/*
 * Loads a file into a scene through a format reader that Initialize creates at once. The format is
 * either set by the caller or detected from the extension. FBX files are first opened with KFbx to
 * learn their kind, version and camera resolution, which picks the FBX 5 or FBX 6 reader before
 * that reader opens the file. Options come from the reader on first use. FBX switches are carried
 * from one Import to the next file, except the two media switches, and the password is copied into
 * the options. Reader errors are mapped to importer codes, and a wrong password always gets the
 * same message.
 */
#include "io/kfbximporter.h"

#include <cstring>

#include "base/kalloc.h"
#include "io/fbxfile/kfbx.h"
#include "io/kfbxformats.h"
#include "io/kfbxotherformats.h"
#include "io/kfbxreader.h"
#include "io/kfbxsdkownership.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxscene.h"

namespace {

// True when the first object of `Objects` keeps its properties the version 5
// way (no Properties60 block); the probe stays at the top level afterwards.
bool UsesVersion5Layout(KFbx& fbx) {
    // A file without an Objects field counts as the version 5 layout.
    if (!fbx.FieldReadBegin("Objects")) return true;
    bool version5 = true;
    if (fbx.FieldReadBlockBegin()) {
        // Only the first object is examined.
        if (fbx.FieldGetCount() > 0 && fbx.FieldReadBegin(fbx.FieldGetName(0))) {
            if (fbx.FieldReadBlockBegin()) {
                // Any Properties60 field in the first object marks the version 6 layout.
                version5 = fbx.FieldGetInstanceCount("Properties60") == 0;
                fbx.FieldReadBlockEnd();
            }
            fbx.FieldReadEnd();
        }
        fbx.FieldReadBlockEnd();
    }
    fbx.FieldReadEnd();
    return version5;
}

// The switches an importer carries from one file to the next.
bool IsKeptSwitch(int index) {
    // The media and embed-media switches are left out, so each new file's reader keeps its own
    // values for them.
    return index != KStreamOptionsFbx::eMedia && index != KStreamOptionsFbx::eEmbedMedia;
}

const KStreamOptionsFbx* AsFbxOptions(const KStreamOptions* options) {
    // The IsA check guards the static_cast. Options of any other class give null, and callers then
    // skip the FBX-only steps.
    return options && options->IsA(&KStreamOptionsFbx::ClassInfo)
               ? static_cast<const KStreamOptionsFbx*>(options)
               : nullptr;
}

// Reader errors 0 to 3 keep their code; any other becomes "Unidentified error".
int ImporterCodeOf(int readerCode) {
    // For example, reader code 2 stays 2, while -1 or 7 becomes eUnidentifiedError.
    return readerCode >= 0 && readerCode <= KFbxIO::eFileNotOpened ? readerCode
                                                                   : KFbxIO::eUnidentifiedError;
}

}  // namespace

KFbxImporter::KFbxImporter(KFbxSdkManager& manager) : KFbxIO(manager) {}

KFbxImporter::~KFbxImporter() {
    DestroyReader();
}

void KFbxImporter::DestroyReader() {
    if (mReader) {
        if (mReader->IsFileOpen()) mReader->FileClose();
        KDelete(mReader);
    }
    mReader = nullptr;
    // mOptions was taken from this reader's GetReadOptions, so it is cleared together with the
    // reader and fetched again from the next one.
    mOptions = nullptr;
}

// Clears what belongs to one file. The chosen format, the password and the kept switches survive.
void KFbxImporter::Reset() {
    DestroyReader();
    mError.ClearLastError();
    mMajor = mMinor = mRevision = 0;
    mDetectedFormat = -1;
    mHasResolution = false;
    mCameraName = "";
    mResolutionMode = "";
    mResolutionWidth = mResolutionHeight = 0.0;
}

bool KFbxImporter::Initialize(const char* fileName) {
    Reset();
    // The base result is ignored, because an empty name is reported by CreateReader.
    KFbxIO::Initialize(fileName);
    return CreateReader();
}

bool KFbxImporter::SetFileFormat(int format) {
    // -1 is allowed and means detect the format from the file name.
    if (format < -1 || format >= KFbxFileFormatTable::GetReaderFormatCount()) {
        mError.SetLastError(eIndexOutOfRange, "Reader format %d is not in the table", format);
        return false;
    }
    if (format != mFileFormat) DestroyReader();
    mFileFormat = format;
    return true;
}

void KFbxImporter::SetVersion(int version) {
    // The version is packed as major*1000 + minor*100 + revision, so 5800 gives 5.8.0 and 6100
    // gives 6.1.0. Minor holds one digit and revision two.
    mMajor = version / 1000;
    mMinor = version / 100 % 10;
    mRevision = version % 100;
}

void KFbxImporter::GetFileVersion(int& major, int& minor, int& revision) const {
    // Majors 1 to 4 are reported as 5.0.0.
    bool old = mMajor >= 1 && mMajor <= 4;
    major = old ? 5 : mMajor;
    minor = old ? 0 : mMinor;
    revision = old ? 0 : mRevision;
}

bool KFbxImporter::GetDefaultRenderResolution(KString& camera, KString& mode, double& width,
                                              double& height) const {
    if (!mHasResolution) return false;
    camera = mCameraName;
    mode = mResolutionMode;
    width = mResolutionWidth;
    height = mResolutionHeight;
    return true;
}

// Reader creation ---------------------------------------------------------------------------

bool KFbxImporter::CreateReader() {
    if (mFileName.IsEmpty()) {
        mError.SetLastError(eUninitializedFilename, "No file name given");
        return false;
    }
    int format = mFileFormat;
    // With no format set, DetectFormat chooses one. A set FBX format (0 to 2) is still probed, and
    // the probe rewrites format to the kind the file really is, so ASCII set on a binary file
    // becomes binary. Other formats skip the probe.
    if (format < 0 ? !DetectFormat(format)
                   : format <= eKFbxReaderFbxEncrypted && !ProbeFbxFile(format))
        return false;
    // mDetectedFormat is recorded only when the format was detected.
    if (mFileFormat < 0) mDetectedFormat = format;
    if (format > eKFbxReaderFbxEncrypted) return CreateOtherReader(format) && OpenReader();
    return CreateFbxReader() && OpenReader();
}

bool KFbxImporter::CreateOtherReader(int format) {
    const char* description = KFbxFileFormatTable::GetReaderFormat(format)->mDescription;
    // False means that format has no reader, while true with a null reader means out of memory.
    if (!KFbxCreateOtherReader(mManager, format, mReader)) {
        mError.SetLastError(eUnidentifiedError, "The %s reader is not available yet", description);
        return false;
    }
    if (!mReader)
        mError.SetLastError(eUnidentifiedError, "Out of memory creating the %s reader",
                            description);
    return mReader != nullptr;
}

bool KFbxImporter::DetectFormat(int& format) {
    // The last dot is used, so "a.b.fbx" gives "fbx".
    const char* dot = strrchr(mFileName.Buffer(), '.');
    if (!dot) {
        mError.SetLastError(eUnidentifiedError,
                            "Cannot tell the format of %s: it has no extension and none was set",
                            mFileName.Buffer());
        return false;
    }
    // All three FBX kinds share "fbx", so the file has to be opened to tell them apart; the table
    // lookup would always give binary.
    if (strcmp(dot + 1, "fbx") == 0) return ProbeFbxFile(format);
    format = KFbxFileFormatTable::FindReaderFormatByExtension(dot + 1);
    if (format >= 0) return true;
    mError.SetLastError(eUnidentifiedError, "No reader for files ending in \"%s\"", dot);
    return false;
}

// Opens the file to learn its version and kind (encrypted, binary or ASCII).
bool KFbxImporter::ProbeFbxFile(int& format) {
    KFbx fbx;
    fbx.SetPassword(mPassword.Buffer());
    KFbxHeaderRecord header;
    bool opened = fbx.ProjectOpen(mFileName.Buffer(), &header);
    // The kind is set before the open result is checked, so a failed open still reports it.
    format = fbx.IsEncrypted() ? eKFbxReaderFbxEncrypted
             : fbx.IsBinary()  ? eKFbxReaderFbxBinary
                               : eKFbxReaderFbxAscii;
    // An encrypted file that cannot be opened still counts as probed. A header version of 0 or
    // less falls back to KFbx::kDefaultVersion.
    if (!opened && fbx.IsEncrypted()) {
        // The clear header still tells the version; the reader asks for the
        // password when the file is read.
        SetVersion(header.mFileVersion > 0 ? header.mFileVersion : KFbx::kDefaultVersion);
        return true;
    }
    if (!opened) return ProbeFailed(fbx);
    SetVersion(fbx.GetVersion());
    // A 5.8 file whose first object has Properties60 is recorded as 6000, so it goes to the FBX 6
    // reader.
    if (fbx.GetVersion() == 5800 && !UsesVersion5Layout(fbx)) SetVersion(6000);
    mHasResolution = header.mCameraResolutionPresent;
    mCameraName = header.mCameraName;
    mResolutionMode = header.mCameraResolutionMode;
    mResolutionWidth = header.mCameraResolutionW;
    mResolutionHeight = header.mCameraResolutionH;
    // The probe closes its handle, and the reader opens the file afresh.
    fbx.ProjectClose();
    return true;
}

// A file of a newer version goes on to be refused in the importer's own
// words; other failures are the field file's.
bool KFbxImporter::ProbeFailed(KFbx& fbx) {
    int code = fbx.GetError().GetLastErrorID();
    if (code == KFbx::eFileVersionNotSupportedYet ||
        code == KFbx::eFileVersionNotSupportedAnymore) {
        SetVersion(fbx.GetVersion());
        // A newer major returns true, so CreateFbxReader refuses it with its own message. An older
        // one is reported here with the field file's error.
        if (mMajor > 6) return true;
    }
    mError.SetLastError(ImporterCodeOf(code), "%s", fbx.GetError().GetLastErrorDetail());
    return false;
}

bool KFbxImporter::CreateFbxReader() {
    // For example, 7100 gives major 7.
    if (mMajor > 6) {
        mError.SetLastError(eFileVersionNotSupportedYet,
                            "FBX File version %d is not supported in this product", mMajor);
        return false;
    }
    // Files below version 6, and 5.8 files in the version 5 layout (detection
    // took the others as 6.0.0), go to the FBX 5 reader.
    const bool version5 = mMajor < 6;
    // Every major below 6, including 0 when no version was found, gets the FBX 5 reader.
    mReader = version5 ? KFbxCreateReaderFbx(mManager) : KFbxNewReaderFbx6(mManager);
    if (!mReader)
        mError.SetLastError(eUnidentifiedError, "Out of memory creating the FBX %d reader",
                            version5 ? 5 : 6);
    return mReader != nullptr;
}

// A wrong password is told the same way whether opening or reading finds it.
void KFbxImporter::SetPasswordError() {
    mError.SetLastError(ePasswordError,
                        "File is password protected and the provided password is wrong.");
}

// The reader's idea of the version, when it has one.
void KFbxImporter::TakeReaderVersion() {
    int major = 0, minor = 0, revision = 0;
    // A failure or a major of 0 keeps the version the probe found.
    if (mReader->GetFileVersion(major, minor, revision) && major > 0)
        SetVersion(major * 1000 + minor * 100 + revision);
}

bool KFbxImporter::OpenReader() {
    mReader->SetPassword(mPassword.Buffer());
    if (!mReader->FileOpen(mFileName.Buffer())) {
        KError& error = mReader->GetError();
        int code = error.GetLastErrorID();
        if (code == KFbxReader::eFileVersionNotSupportedYet ||
            code == KFbxReader::eFileVersionNotSupportedAnymore)
            TakeReaderVersion();
        if (code == KFbxReader::eWrongPassword)
            SetPasswordError();
        else
            mError.SetLastError(ImporterCodeOf(code), "%s", error.GetLastErrorDetail());
        // The reader and its options are dropped, so the next call makes them again.
        DestroyReader();
        return false;
    }
    TakeReaderVersion();
    KString camera, mode;
    double width, height;
    // The reader's resolution replaces the probe's. When the reader has none, the probe's values
    // stay.
    if (mReader->GetDefaultCameraResolution(camera, mode, width, height)) {
        mHasResolution = true;
        mCameraName = camera;
        mResolutionMode = mode;
        mResolutionWidth = width;
        mResolutionHeight = height;
    }
    return true;
}

// Options, takes and import -----------------------------------------------------------------

KStreamOptions* KFbxImporter::GetImportOptions() {
    if (mOptions) return mOptions;
    // This may create the reader here, and returns null with the error set when that fails.
    if (!mReader && !CreateReader()) return nullptr;
    mOptions = mReader->GetReadOptions();
    if (!mOptions)
        mError.SetLastError(eUnidentifiedError, "%s", mReader->GetError().GetLastErrorDetail());
    RestoreSwitches(mOptions);
    // The password travels with the options: the importer's goes in unless
    // the caller put one there.
    auto* fbx = const_cast<KStreamOptionsFbx*>(AsFbxOptions(mOptions));
    // An empty password in the options is filled with the importer's; one the caller set is kept.
    if (fbx && !*fbx->GetPassword()) fbx->SetPassword(mPassword.Buffer());
    return mOptions;
}

KStreamOptionsFbx* KFbxImporter::GetFbxOptions() {
    return const_cast<KStreamOptionsFbx*>(AsFbxOptions(GetImportOptions()));
}

void KFbxImporter::KeepSwitches(const KStreamOptions* options) {
    const KStreamOptionsFbx* fbx = AsFbxOptions(options);
    if (!fbx) return;
    // Copies every switch, but RestoreSwitches skips the two media switches.
    for (int i = 0; i < KStreamOptionsFbx::eOptionCount; ++i) mKeptSwitches[i] = fbx->GetOption(i);
    mHaveKeptSwitches = true;
}

void KFbxImporter::RestoreSwitches(KStreamOptions* options) const {
    auto* fbx = const_cast<KStreamOptionsFbx*>(AsFbxOptions(options));
    // Before the first Import nothing is kept, so the reader's defaults stand.
    if (!fbx || !mHaveKeptSwitches) return;
    for (int i = 0; i < KStreamOptionsFbx::eOptionCount; ++i)
        if (IsKeptSwitch(i)) fbx->SetOption(i, mKeptSwitches[i]);
}

int KFbxImporter::GetTakeCount() {
    KStreamOptionsFbx* options = GetFbxOptions();
    // For options that are not FBX, the take queries give 0, null or "" and SetCurrentTakeName
    // returns false.
    return options ? options->GetTakeCount() : 0;
}

const KStreamTakeInfo* KFbxImporter::GetTakeInfo(int index) {
    KStreamOptionsFbx* options = GetFbxOptions();
    return options ? options->GetTake(index) : nullptr;
}

const char* KFbxImporter::GetCurrentTakeName() {
    KStreamOptionsFbx* options = GetFbxOptions();
    return options ? options->GetCurrentTakeName() : "";
}

bool KFbxImporter::SetCurrentTakeName(const char* name) {
    KStreamOptionsFbx* options = GetFbxOptions();
    if (options) options->SetCurrentTakeName(name);
    return options != nullptr;
}

bool KFbxImporter::Import(KFbxScene& scene, KStreamOptions* options) {
    if (!mReader && !CreateReader()) return false;
    // Options passed in are used as they are, without restoring switches or adding the password.
    if (!options && !(options = GetImportOptions())) return false;
    // Kept before reading, so even a failed read carries these switches to the next file.
    KeepSwitches(options);
    // On failure the reader is kept; any error other than a wrong password becomes
    // eUnidentifiedError.
    if (!mReader->Read(scene, options)) {
        KError& error = mReader->GetError();
        if (error.GetLastErrorID() == KFbxReader::eWrongPassword)
            SetPasswordError();
        else
            mError.SetLastError(eUnidentifiedError, "%s", error.GetLastErrorDetail());
        return false;
    }
    const KStreamOptionsFbx* fbx = AsFbxOptions(options);
    const char* take = fbx ? fbx->GetCurrentTakeName() : nullptr;
    // An empty take name leaves the scene's current take unchanged.
    if (take && *take) scene.SetCurrentTake(take);
    return true;
}

// Creation through the manager --------------------------------------------------------------

KFbxImporter* CreateKFbxImporter(KFbxSdkManager& manager) {
    return KFbxSdkAdopt(manager, KNew<KFbxImporter>(manager));
}

bool DestroyKFbxImporter(KFbxSdkManager& manager, KFbxImporter* importer) {
    return KFbxSdkDestroy(manager, importer);
}
