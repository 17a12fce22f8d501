// A password-protected file through the module: it opens (its header is in
// clear), the import finds it needs a password, the log says so and nothing
// is made in the host.
#include <gtest/gtest.h>

#include <string>

#include "io/kfbxexporter.h"
#include "io/kfbxformats.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxnull.h"
#include "tests/plugin/import_fixture.h"

namespace {

bool Logged(const LoadedPlugin& p, const std::string& text) {
    for (const VxLogEntry& entry : p.host.log)
        if (Utf8(entry.text) == text) return true;
    return false;
}

TEST(ImportPassword, AProtectedFileIsReportedAsSuchAndImportsNothing) {
    FbxFixture f;
    f.AddNode("Box", f.Manager().CreateKFbxNull());
    const std::string path = testing::TempDir() + "import_protected.fbx";
    KFbxExporter* exporter = CreateKFbxExporter(f.Manager());
    ASSERT_TRUE(exporter->Initialize(path.c_str()));
    ASSERT_TRUE(exporter->SetFileFormat(eKFbxWriterFbxEncrypted));
    static_cast<KStreamOptionsFbx*>(exporter->GetExportOptions())->SetPassword("secret");
    ASSERT_TRUE(exporter->Export(f.Scene())) << exporter->GetError().GetLastErrorDetail();

    LoadedPlugin p;
    EXPECT_EQ(ImportInto(p, path), 0u);
    EXPECT_TRUE(Logged(p, "This FBX file is password protected."));
    EXPECT_FALSE(Logged(p, "Call to KFbxImporter::Initialize() failed."));
    EXPECT_EQ(HostNodeNamed(p.host, u"Box"), -1);
}

}  // namespace
