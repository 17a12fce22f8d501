// VXDLLFunc of the real module, driven through the stand-in host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "plugin/host/formatinfo.h"
#include "plugin/host/vxprotocol.h"
#include "tests/plugin/plugin_host.h"
#include "vxhost/text.h"

namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::Pair;

// Written into buffers beforehand so units the module leaves untouched can be told from written
// ones.
constexpr char16_t kFill = 0xAAAA;

// The module and the stand-in host share one declaration of the protocol
// numbers; it must carry the host's numbers, and the module must answer with
// what it declares.
TEST(PluginEntry, SharedProtocolNumbersAreTheHosts) {
    // Each declared protocol constant is paired with the host's literal number, and a mismatch is
    // reported by its entry name.
    const struct {
        const char* what;
        uint64_t declared, host;
    } numbers[] = {
        {"register", kVXCmdRegister, 4097},
        {"interface version query", kVXCmdInterfaceVersion, 4112},
        {"version text", kVXCmdVersionText, 4128},
        {"short name", kVXCmdShortName, 4129},
        {"registered", kVXRegistered, 5},
        {"interface version", kVXInterfaceVersion, 149},
        {"text buffer units", kVXTextBufferUnits, 260},
        {"import", kVXOpImport, 1},
        {"export", kVXOpExport, 2},
        {"options resource", kVXOpOptionsResource, 14},
        {"ambient colour", kVXSceneAmbientColour.number, 1004},
        {"ambient colour type", kVXSceneAmbientColour.type, 5},
        {"failure text", kVXSceneFailureText.number, 1024},
        {"failure text type", kVXSceneFailureText.type, 1},
        {"log error", kVXLogError, 1},
        {"log warning", kVXLogWarning, 2},
    };
    for (const auto& n : numbers) EXPECT_EQ(n.declared, n.host) << n.what;

    // Loaded without registering, so the version query runs first and registration is done by
    // hand.
    LoadedPlugin p(false);
    EXPECT_EQ(p.Command(kVXCmdInterfaceVersion, nullptr), kVXInterfaceVersion);
    EXPECT_EQ(p.host.Register(p.module), kVXRegistered);
    ASSERT_EQ(p.host.formats.size(), 1u);
    // The host found the options description the module names.
    EXPECT_TRUE(p.host.formats[0].optionsError.empty()) << p.host.formats[0].optionsError;
    EXPECT_FALSE(p.host.formats[0].options.categories.empty());
}

// Every command except the version query must return 0 without touching its argument or calling
// the host; the query returns 149 and ignores the argument too. Neighbours of each served number
// are included, so a dispatch that answers an adjacent number would show.
TEST(PluginEntry, UnservedCommandsAndVersionQueryTouchNothing) {
    LoadedPlugin p(false);
    // Any access through this pointer faults.
    void* const poison = reinterpret_cast<void*>(uintptr_t{0x10});
    const struct {
        uint32_t command;
        uint32_t result;
    } cases[] = {{0, 0},    {4096, 0}, {4098, 0}, {4111, 0},       {4112, 149},
                 {4113, 0}, {4127, 0}, {4130, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(p.Command(c.command, poison, 0xDEADBEEF), c.result) << c.command;
    }
    EXPECT_TRUE(p.host.calls.empty());
}

// The text is 18 characters plus the NUL, 19 units; every unit after it must still hold kFill, and
// a null buffer returns 0.
TEST(PluginEntry, VersionTextIsNineteenUnitsWithItsNul) {
    LoadedPlugin p(false);
    std::vector<char16_t> buffer(64, kFill);
    EXPECT_EQ(p.Command(4128, buffer.data()), 1u);
    const std::u16string expected(u"5.6.2.3440 Release\0", 19);
    EXPECT_EQ(std::u16string(buffer.data(), 19), expected);
    EXPECT_TRUE(
        std::all_of(buffer.begin() + 19, buffer.end(), [](char16_t c) { return c == kFill; }));
    EXPECT_EQ(p.Command(4128, nullptr), 0u);
}

TEST(PluginEntry, ShortNameNeedsRegistrationAndStaysInAPathSizedBuffer) {
    // A module with no host stored is needed here, hence a copy of its own; the file is removed
    // once it is loaded.
    const std::string copy = FreshModuleCopy();
    LoadedPlugin p(false, copy);
    std::filesystem::remove(copy);
    std::vector<char16_t> buffer(512, kFill);
    // No host stored yet (a null host is not one): refused, buffer untouched.
    EXPECT_EQ(p.Command(4097, nullptr, p.module), 0u);
    EXPECT_EQ(p.Command(4129, buffer.data()), 0u);
    EXPECT_EQ(buffer[0], kFill);
    // Once registered, 4129 writes FBX and its NUL, four units, and leaves index 4 as kFill.
    EXPECT_EQ(p.host.Register(p.module), 5u);
    EXPECT_EQ(p.Command(4129, buffer.data()), 1u);
    EXPECT_EQ(std::u16string(buffer.data(), 4), std::u16string(u"FBX\0", 4));
    EXPECT_EQ(buffer[4], kFill);
    EXPECT_EQ(p.Command(4129, nullptr), 0u);
    // The host passes no length: a longer string is cut to 260 units with the NUL.
    ASSERT_TRUE(p.host.OverrideString(p.module, 2, std::u16string(400, u'F')));
    EXPECT_EQ(p.Command(4129, buffer.data()), 1u);
    EXPECT_EQ(std::u16string(buffer.data()), std::u16string(259, u'F'));
    EXPECT_EQ(buffer[260], kFill);
}

// Registration must open the string table, register the icon, look up string 1 and register the
// format, in that order, with no problems reported.
TEST(PluginEntry, RegistrationStoresHostThenRegistersIconAndFormat) {
    LoadedPlugin p;
    EXPECT_EQ(p.registered, 5u);
    EXPECT_THAT(p.host.calls,
                ElementsAre("OpenStringTable", "RegisterIcon", "LookUpString 1", "RegisterFormat"));
    EXPECT_THAT(p.host.problems, ElementsAre());

    ASSERT_EQ(p.host.icons.size(), 1u);
    const VxIcon& icon = p.host.icons[0];
    EXPECT_EQ(icon.module, p.module);
    EXPECT_EQ(icon.name, u"FBX");
    EXPECT_EQ(VxGuidText(icon.formatId), "{86080E78-8562-4187-B437-26A30153CB61}");
    EXPECT_TRUE(icon.valid) << icon.error;

    ASSERT_EQ(p.host.formats.size(), 1u);
    const VxFormat& f = p.host.formats[0];
    EXPECT_EQ(f.size, sizeof(FORMATINFO));
    EXPECT_EQ(f.flags, 0x00601C01u);
    EXPECT_EQ(f.extension, u"fbx");
    EXPECT_EQ(f.name, u"Tarvik FBX");
    EXPECT_EQ(VxGuidText(f.formatId), "{86080E78-8562-4187-B437-26A30153CB61}");
    EXPECT_EQ(VxGuidText(f.optionsId), "{7F36D0A9-F31D-4E80-9A89-E75B8324146F}");
    EXPECT_EQ(f.module, p.module);
    EXPECT_NE(f.formatProc, nullptr);
    EXPECT_EQ(f.optionsResource, "XML|FBX_INFO");
}

// The first eight bytes are the size and the flags as 32-bit little-endian values, so 0x00601C01
// appears as 01 1C 60 00.
TEST(PluginEntry, FormatRecordIsLittleEndianWithZeroReservedBytes) {
    LoadedPlugin p;
    ASSERT_EQ(p.host.formats.size(), 1u);
    const std::vector<uint8_t>& r = p.host.formats[0].record;
    ASSERT_EQ(r.size(), sizeof(FORMATINFO));
    const uint8_t head[8] = {sizeof(FORMATINFO), 0, 0, 0, 0x01, 0x1C, 0x60, 0x00};
    EXPECT_EQ(std::memcmp(r.data(), head, sizeof head), 0);
    // The format GUID in its binary layout: the first three fields little-endian.
    const uint8_t guid[16] = {0x78, 0x0E, 0x08, 0x86, 0x62, 0x85, 0x87, 0x41,
                              0xB4, 0x37, 0x26, 0xA3, 0x01, 0x53, 0xCB, 0x61};
    EXPECT_EQ(std::memcmp(r.data() + offsetof(FORMATINFO, formatId), guid, 16), 0);
    // True when the n bytes starting at from are all zero.
    const auto zero = [&](size_t from, size_t n) {
        return std::all_of(r.begin() + from, r.begin() + from + n,
                           [](uint8_t b) { return b == 0; });
    };
    // Both reserved areas must be zero, and reserved2's 22 bytes end exactly at the end of the
    // record, so no byte after it goes unchecked.
    EXPECT_TRUE(zero(offsetof(FORMATINFO, reserved1), 4));
    EXPECT_TRUE(zero(offsetof(FORMATINFO, reserved2), 22));
    EXPECT_EQ(offsetof(FORMATINFO, reserved2) + 22, sizeof(FORMATINFO));
}

// Lists the symbols the module defines with nm, keeping the type and name from each line in a map
// ordered by name. Only VXDLLFunc, as a text symbol, and VXModuleResources, of any type, may
// appear.
TEST(PluginModule, ExportsOnlyTheEntryFunctionAndResourceTable) {
    const std::string command = "nm -D --defined-only '" + std::string(NVX_PLUGIN_MODULE) + "'";
    FILE* nm = popen(command.c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::map<std::string, char> symbols;
    char line[512];
    while (std::fgets(line, sizeof line, nm) != nullptr) {
        char type = 0;
        char name[400] = {};
        if (std::sscanf(line, "%*s %c %399s", &type, name) == 2) {
            symbols[name] = type;
        }
    }
    // Checked so a failing nm is reported as such rather than as a wrong symbol list.
    ASSERT_EQ(pclose(nm), 0) << "nm failed";
    EXPECT_THAT(symbols, ElementsAre(Pair("VXDLLFunc", 'T'), Pair("VXModuleResources", _)));
}

}  // namespace
