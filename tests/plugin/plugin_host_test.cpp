// Shared set-up of the plugin tests (kept in a *_test.cpp file so that the test
// folder's glob builds it).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "tests/plugin/plugin_host.h"
#include "vxhost/text.h"

LoadedPlugin::LoadedPlugin(bool doRegister, const std::string& path) {
    std::string error;
    module = host.LoadModule(path, error);
    EXPECT_NE(module, 0u) << error;
    if (module != 0 && doRegister) registered = host.Register(module);
}

std::string FreshModuleCopy() {
    static std::atomic<int> serial{0};
    const auto copy = std::filesystem::path(testing::TempDir()) /
                      ("fbxplugin_copy" + std::to_string(serial++) + ".so");
    std::filesystem::copy_file(NVX_PLUGIN_MODULE, copy,
                               std::filesystem::copy_options::overwrite_existing);
    return copy.string();
}

std::string Utf8(const std::u16string& text) {
    return VxToUtf8(text);
}
