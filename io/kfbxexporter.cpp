/*
 * Turns a scene into a file through a writer that is made only when Export runs. CreateWriter
 * picks the writer from the format index and OpenWriter creates the file. WriteAndClose then
 * writes, closes and destroys the writer, so every Export builds a new one. Initialize and a
 * change of format also drop any writer. The options object is made once, kept across formats and
 * freed only in the destructor. Writer errors are turned into exporter codes before they reach
 * mError.
 */
#include "io/kfbxexporter.h"

#include "base/kalloc.h"
#include "io/kfbxformats.h"
#include "io/kfbxotherformats.h"
#include "io/kfbxsdkownership.h"
#include "io/kfbxwriter.h"
#include "io/kstreamoptionsfbx.h"

namespace {

// The FBX writer's file mode of each FBX writer format.
int FileModeOf(int format) {
    // This is only called for formats 0 to 4. Formats 0 and 3 reach the default and get binary; 2
    // gets encrypted.
    switch (format) {
        case eKFbxWriterFbxAscii:
        case eKFbxWriterFbx5Ascii:
            return KFbxWriter::eASCII;
        case eKFbxWriterFbxEncrypted:
            return KFbxWriter::eENCRYPTED;
        default:
            return KFbxWriter::eBINARY;
    }
}

// A failed open: writer error 0 stays 0, 2 becomes "File not created", any
// other "Unidentified error".
int ExporterCodeOfOpen(int writerCode) {
    if (writerCode == KFbxWriter::eFileCorrupted) return KFbxIO::eFileCorrupted;
    if (writerCode == KFbxWriter::eFileNotCreated) return KFbxIO::eFileNotCreated;
    return KFbxIO::eUnidentifiedError;
}

}  // namespace

KFbxExporter::KFbxExporter(KFbxSdkManager& manager) : KFbxIO(manager) {
    // Switch 3 starts off; switches 0 to 2 and 4 to 6 start on.
    for (int i = 0; i < kSwitchCount; ++i) mSwitches[i] = i != 3;
}

KFbxExporter::~KFbxExporter() {
    DestroyWriter();
    DestroyOptions();
}

void KFbxExporter::DestroyWriter() {
    if (mWriter) {
        // The file is closed before the writer is deleted, so no open file outlives its writer.
        if (mWriter->IsFileOpen()) mWriter->FileClose();
        KDelete(mWriter);
    }
    // Leaving mWriter null lets DestroyWriter be called again. The destructor, Initialize,
    // SetFileFormat and the failure paths all rely on this.
    mWriter = nullptr;
}

void KFbxExporter::DestroyOptions() {
    if (mOptions) KDelete(mOptions);
    mOptions = nullptr;
}

bool KFbxExporter::Initialize(const char* fileName) {
    DestroyWriter();
    mError.ClearLastError();
    return KFbxIO::Initialize(fileName);
}

bool KFbxExporter::SetFileFormat(int format) {
    // The format must be a row of the writer table, 0 to 8.
    if (format < 0 || format >= KFbxFileFormatTable::GetWriterFormatCount()) {
        mError.SetLastError(eIndexOutOfRange, "Writer format %d is not in the table", format);
        return false;
    }
    // Choosing the same format again keeps the writer already made.
    if (format != mFileFormat) {
        DestroyWriter();
    }
    mFileFormat = format;
    return true;
}

void KFbxExporter::SetSwitch(int index, bool value) {
    if (index >= 0 && index < kSwitchCount) mSwitches[index] = value;
}

bool KFbxExporter::GetSwitch(int index) const {
    return index >= 0 && index < kSwitchCount && mSwitches[index];
}

KStreamOptions* KFbxExporter::GetExportOptions() {
    // Every writer format takes the one options class, so the options (and
    // what the caller set in them) outlive a change of format.
    if (!mOptions) mOptions = KNew<KStreamOptionsFbx>();
    return mOptions;
}

bool KFbxExporter::CreateWriter() {
    if (mFileName.IsEmpty()) {
        mError.SetLastError(eUninitializedFilename, "No file name given");
        return false;
    }
    // Formats 5 to 8 go to KFbxCreateOtherWriter. A false return means that format has no writer.
    // True with a null writer is caught by the null check below.
    if (mFileFormat > eKFbxWriterFbx5Ascii) {
        if (!KFbxCreateOtherWriter(mManager, mFileFormat, mWriter)) {
            mError.SetLastError(eUnidentifiedError, "The %s writer is not available yet",
                                KFbxFileFormatTable::GetWriterFormat(mFileFormat)->mDescription);
            return false;
        }
    } else {
        // Formats 3 and 4 get the FBX 5.8 writer and 0 to 2 the FBX 6 writer through the
        // installable factory. For example, format 4 gives KFbxCreateWriterFbx in ASCII mode.
        mWriter = mFileFormat >= eKFbxWriterFbx5Binary
                      ? KFbxCreateWriterFbx(mManager, FileModeOf(mFileFormat))
                      : KFbxNewWriterFbx6(mManager, FileModeOf(mFileFormat));
    }
    if (!mWriter) {
        mError.SetLastError(eFileNotCreated, "Could not create the %s writer",
                            KFbxFileFormatTable::GetWriterFormat(mFileFormat)->mDescription);
        return false;
    }
    // Makes sure mOptions exists before Export falls back to it. The result is ignored, and Export
    // catches a null.
    GetExportOptions();
    return OpenWriter();
}

bool KFbxExporter::OpenWriter() {
    // On failure the writer's error is mapped, and the writer is dropped so the next Export starts
    // again from creation.
    if (mWriter->FileCreate(mFileName.Buffer())) return true;
    KError& error = mWriter->GetError();
    mError.SetLastError(ExporterCodeOfOpen(error.GetLastErrorID()), "%s",
                        error.GetLastErrorDetail());
    DestroyWriter();
    return false;
}

// Writes, then closes the file (which puts it in place); the writer goes
// either way, so the next export starts afresh.
bool KFbxExporter::WriteAndClose(KFbxScene& scene, KStreamOptions* options) {
    // FileClose runs only when Write succeeded. Every failure, of either step, is reported as
    // eOutOfDiskSpace.
    bool ok = mWriter->Write(scene, options) && mWriter->FileClose();
    // The warnings are copied before the writer is destroyed below.
    mWarnings = mWriter->GetWarnings();
    if (!ok) mError.SetLastError(eOutOfDiskSpace, "%s", mWriter->GetError().GetLastErrorDetail());
    DestroyWriter();
    return ok;
}

bool KFbxExporter::Export(KFbxScene& scene, KStreamOptions* options) {
    mError.ClearLastError();
    mWarnings.Clear();
    // When no writer exists, this creates it and creates the file.
    if (!mWriter && !CreateWriter()) return false;
    if (!options) options = mOptions;
    if (!options) {
        mError.SetLastError(eStreamOptionsNotSet, "No write options for %s",
                            KFbxFileFormatTable::GetWriterFormat(mFileFormat)->mDescription);
        // The writer is dropped so the next Export makes it again.
        DestroyWriter();
        return false;
    }
    return WriteAndClose(scene, options);
}

KFbxExporter* CreateKFbxExporter(KFbxSdkManager& manager) {
    return KFbxSdkAdopt(manager, KNew<KFbxExporter>(manager));
}

bool DestroyKFbxExporter(KFbxSdkManager& manager, KFbxExporter* exporter) {
    return KFbxSdkDestroy(manager, exporter);
}
