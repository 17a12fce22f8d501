/*
 * Holds what the importer and exporter share: an error object over the message table below, the
 * bound file name, progress steps sent to the process-wide KProgress object, and the toolkit's
 * current file version split into three numbers.
 */
#include "io/kfbxio.h"

#include "base/kprogress.h"
#include "io/fbxfile/kfbx.h"

namespace {
const char* const kErrors[] = {
    "File is corrupted",
    "File version is not supported yet",
    "File version is not supported anymore",
    "File not opened",
    "File not created",
    "Out of disk space",
    "Uninitialized filename, use method Initialize(char* pFilename) first",
    "Unidentified error",
    "Index out of range",
    "Password error",
    "Stream options not set"};
// The assert ties the table to EError: a code added without its text, or a text without a code,
// stops the build.
static_assert(sizeof kErrors / sizeof kErrors[0] == KFbxIO::eErrorCount);
}  // namespace

KFbxIO::KFbxIO(KFbxSdkManager& manager) : mManager(manager), mError(kErrors, eErrorCount) {}

KFbxIO::~KFbxIO() = default;

bool KFbxIO::Initialize(const char* fileName) {
    mFileName = fileName ? fileName : "";
    return true;
}

KString KFbxIO::GetFileName() const {
    return mFileName;
}

void KFbxIO::ProgressUpdate(const char* prefix, const char* text) {
    bool hasPrefix = prefix && *prefix;
    bool hasText = text && *text;
    KString step(hasPrefix ? prefix : "");
    if (hasPrefix && hasText) step += " - ";
    if (hasText) step += text;
    KProgress::Get().Step(step.Buffer());
}

void KFbxIO::GetCurrentFileVersion(int& major, int& minor, int& revision) {
    // The packed version is split by decimal digits, the revision taking two: a value of 7105
    // would give 7, 1 and 5.
    major = KFbx::kDefaultVersion / 1000;
    minor = KFbx::kDefaultVersion / 100 % 10;
    revision = KFbx::kDefaultVersion % 100;
}
