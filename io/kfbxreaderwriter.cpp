// The shared part of the format readers and writers: their error tables.
#include "base/kprogress.h"
#include "io/kfbxreader.h"
#include "io/kfbxwriter.h"

namespace {
const char* const kReaderErrors[] = {"File is corrupted",
                                     "File version is not supported yet",
                                     "File version is not supported anymore",
                                     "File not opened",
                                     "File not created",
                                     "Wrong password",
                                     "Stream options not set",
                                     "Unidentified error"};
static_assert(sizeof kReaderErrors / sizeof kReaderErrors[0] == KFbxReader::eErrorCount);

const char* const kWriterErrors[] = {"File is corrupted",      "File not opened",
                                     "File not created",       "Out of disk space",
                                     "Stream options not set", "Unidentified error"};
static_assert(sizeof kWriterErrors / sizeof kWriterErrors[0] == KFbxWriter::eErrorCount);
}  // namespace

KFbxReader::KFbxReader(KFbxSdkManager& manager)
    : mManager(manager), mPassword(""), mError(kReaderErrors, eErrorCount) {}

KFbxReader::~KFbxReader() = default;

KFbxWriter::KFbxWriter(KFbxSdkManager& manager)
    : mManager(manager), mError(kWriterErrors, eErrorCount) {}

KFbxWriter::~KFbxWriter() = default;

bool KFbxWriter::PrepareScene(KFbxScene&, KStreamOptions*) {
    return true;
}

void KFbxWriter::RestoreScene(KFbxScene&) {}

void KFbxWriter::AddWarning(const char* text) {
    if (!mWarnings.IsEmpty()) mWarnings += '\n';
    mWarnings += text;
    KProgress::Get().SetText(text);
}

bool KFbxWriter::Write(KFbxScene& scene, KStreamOptions* options) {
    mWarnings.Clear();
    if (!PrepareScene(scene, options)) return false;
    bool ok = WriteScene(scene, options);
    RestoreScene(scene);
    return ok;
}
