/*
 * Holds the fixed reader and writer format tables, looked up by index or by extension. It also
 * holds the installable factories for the FBX 6 reader and writer. Each factory is stored in an
 * atomic pointer, where null selects the built-in creation function. Index lookups return null out
 * of range and extension lookups return -1 when there is no match.
 */
#include "io/kfbxformats.h"

#include <atomic>
#include <cstring>

namespace {

const KFbxFileFormat kWriterFormats[] = {
    {"FBX binary (*.fbx)", "fbx"},    {"FBX ascii (*.fbx)", "fbx"},
    {"FBX encrypted (*.fbx)", "fbx"}, {"FBX 5.0 binary (*.fbx)", "fbx"},
    {"FBX 5.0 ascii (*.fbx)", "fbx"}, {"Drafton DXF (*.dxf)", "dxf"},
    {"Modelum 3DS (*.3ds)", "3ds"},   {"Varlen OBJ (*.obj)", "obj"},
    {"Collada (*.dae)", "dae"}};
// Ties the table's length to the enum, so a format added to the enum without a row, or a row
// without an enum value, fails to compile.
static_assert(sizeof kWriterFormats / sizeof kWriterFormats[0] == eKFbxWriterFormatCount);

const KFbxFileFormat kReaderFormats[] = {
    {"FBX binary (*.fbx)", "fbx"},    {"FBX ascii (*.fbx)", "fbx"},
    {"FBX encrypted (*.fbx)", "fbx"}, {"Drafton DXF (*.dxf)", "dxf"},
    {"Modelum 3DS (*.3ds)", "3ds"},   {"Varlen OBJ (*.obj)", "obj"},
    {"COLLADA DAE (*.dae)", "dae"}};
static_assert(sizeof kReaderFormats / sizeof kReaderFormats[0] == eKFbxReaderFormatCount);

// Atomic, so installing a factory and creating a reader or writer on another thread do not race on
// the pointer. Null means the built-in function.
std::atomic<KFbxReaderFactory> gReaderFactory{nullptr};
std::atomic<KFbxWriterFactory> gWriterFactory{nullptr};

}  // namespace

const KFbxFileFormat* KFbxFileFormatTable::GetWriterFormat(int index) {
    return index >= 0 && index < eKFbxWriterFormatCount ? &kWriterFormats[index] : nullptr;
}

const KFbxFileFormat* KFbxFileFormatTable::GetReaderFormat(int index) {
    return index >= 0 && index < eKFbxReaderFormatCount ? &kReaderFormats[index] : nullptr;
}

// A linear scan that returns the first match. For example, "dae" gives 6, while "DAE" and null
// give -1.
int KFbxFileFormatTable::FindReaderFormatByExtension(const char* extension) {
    if (!extension) return -1;
    for (int i = 0; i < eKFbxReaderFormatCount; ++i)
        if (strcmp(kReaderFormats[i].mExtension, extension) == 0) return i;
    return -1;
}

int KFbxFileFormatTable::FindWriterFormatByExtension(const char* extension) {
    if (!extension) return -1;
    for (int i = 0; i < eKFbxWriterFormatCount; ++i)
        if (strcmp(kWriterFormats[i].mExtension, extension) == 0) return i;
    return -1;
}

void KFbxSetReaderFbx6Factory(KFbxReaderFactory factory) {
    gReaderFactory = factory;
}

void KFbxSetWriterFbx6Factory(KFbxWriterFactory factory) {
    gWriterFactory = factory;
}

KFbxReader* KFbxNewReaderFbx6(KFbxSdkManager& manager) {
    // The pointer is loaded once, so the test and the call use the same factory even if another
    // thread installs one in between.
    KFbxReaderFactory factory = gReaderFactory;
    return factory ? factory(manager) : KFbxCreateReaderFbx6(manager);
}

KFbxWriter* KFbxNewWriterFbx6(KFbxSdkManager& manager, int fileMode) {
    KFbxWriterFactory factory = gWriterFactory;
    return factory ? factory(manager, fileMode) : KFbxCreateWriterFbx6(manager, fileMode);
}
