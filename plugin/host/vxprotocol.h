#pragma once
// The numbers of the host protocol: the commands of the module's entry
// function, the operations of the format callback and the scene values the
// module hands over. They are the host's numbers; the module and the stand-in
// host both use these names, so each number is written here only.
#include <cstddef>
#include <cstdint>

// Name under which the module exports its entry function (VXDLLFuncFn).
inline constexpr char kVXEntrySymbol[] = "VXDLLFunc";

// Commands of VXDLLFunc(command, host, argument).
enum VXCommand : uint32_t {
    // host: the VXHost*, argument: the module argument. Returns kVXRegistered.
    kVXCmdRegister = 4097,
    // Returns the host interface version the module was built for.
    kVXCmdInterfaceVersion = 4112,
    // host: a UTF-16 buffer of kVXTextBufferUnits, filled with the version text.
    kVXCmdVersionText = 4128,
    // host: a UTF-16 buffer of kVXTextBufferUnits, filled with the format's short name.
    kVXCmdShortName = 4129,
};

// What kVXCmdRegister returns once the module has registered.
inline constexpr uint32_t kVXRegistered = 5;
// The version of the host interface declared in plugin/host/.
inline constexpr uint32_t kVXInterfaceVersion = 149;
// The host passes no length with the text buffers of its commands; they hold
// this many UTF-16 units, NUL included.
inline constexpr size_t kVXTextBufferUnits = 260;

// Operations of the format callback (VXFormatProcFn).
enum VXFormatOperation : uint32_t {
    kVXOpImport = 1,  // returns 1 on success, 0 on failure
    kVXOpExport = 2,  // the same
    // Returns the address of an 8-bit text naming the options description as
    // resource type and name, separated by kVXResourceNameSeparator.
    kVXOpOptionsResource = 14,
};
inline constexpr char kVXResourceNameSeparator = '|';

// A value of VXScene::SetValue: its number and the type code of what it points to.
struct VXValueKey {
    uint32_t number;
    uint32_t type;
};
// The scene's ambient colour: three floats.
inline constexpr VXValueKey kVXSceneAmbientColour = {1004, 5};
// A failure text shown to the user: NUL-terminated UTF-16.
inline constexpr VXValueKey kVXSceneFailureText = {1024, 1};
