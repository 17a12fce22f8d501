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

// Value types of the set-value operations: what the value pointer points to
// depends on the value number; these are the type codes that go with them.
enum : uint32_t {
    kVXTypeInt = 1,     // also: three floats (material colours), UTF-16 text (failure text)
    kVXTypeFloat = 3,   // one float
    kVXTypeColour = 5,  // three floats
    kVXTypeText = 12,   // NUL-terminated UTF-16 text
};

// Type names of VXScene::CreateObject.
inline constexpr char kVXTypeMesh[] = "vx_mesh";
inline constexpr char kVXTypeBone[] = "vx_bone";
inline constexpr char kVXTypeLight[] = "vx_light";
inline constexpr char kVXTypeCamera[] = "vx_camera";
inline constexpr char kVXTypeSkin[] = "vx_skin";

// Matrix kinds of a node (VXScene::SetMatrix, GetMatrix; the last two GetMatrix only).
enum : uint32_t {
    kVXMatrixNode = 0,
    kVXMatrixGeometric = 1,
    kVXMatrixWorld = 2,
    kVXMatrixBind = 3,
};

// The flags of a geometry request (VXObject::QueryGeometry).
inline constexpr uint32_t kVXGeometryRequestFlags = 0x000400E0;

// Channel look-up keys of a mesh: coordinates and coordinate indices of channel k.
inline constexpr uint32_t kVXMapChannelBase = 1000;
inline constexpr uint32_t kVXMapIndexChannelBase = 900;
// Highest texture-coordinate channel number.
inline constexpr uint32_t kVXMaxMapChannel = 98;

// Light types of VXLight::lightType.
enum : uint32_t { kVXLightPoint = 0, kVXLightSpot = 1, kVXLightDirectional = 2 };

// What the import sets a new bone's flags to.
inline constexpr uint32_t kVXBoneImportFlags = 24;

// Value numbers of a material (VXMaterial::SetValue) and of animation tracks.
enum : uint32_t {
    kVXMaterialAmbient = 200,  // three floats, kVXTypeInt
    kVXMaterialDiffuse = 201,
    kVXMaterialSpecular = 202,
    kVXMaterialOpacity = 210,       // float, kVXTypeFloat
    kVXMaterialReflectivity = 213,  // float
    kVXMaterialEmissive = 215,      // three floats, kVXTypeInt
    kVXMaterialShininess = 220,     // float, 0..1
};
enum : uint32_t {
    kVXTrackTransform = 99,  // a node's transform
    kVXTrackLightColour = 400,
    kVXTrackLightIntensity = 401,
    kVXTrackLightConeAngle = 404,
    kVXTrackCameraRoll = 500,
    kVXTrackCameraFov = 501,
};

// Texture values of a material: channel n's values are kVXTextureChannelStep * n
// plus one of these.
inline constexpr uint32_t kVXTextureChannelStep = 256;
enum : uint32_t {
    kVXTextureFlags = 0x4001,       // int: bit 0 wrap U, bit 1 wrap V, bit 3 blend
    kVXTextureScaleU = 0x4002,      // float (also a track)
    kVXTextureScaleV = 0x4003,      // float (also a track)
    kVXTextureOffsetU = 0x4004,     // float (also a track)
    kVXTextureOffsetV = 0x4005,     // float (also a track)
    kVXTextureAngle = 0x4006,       // float, radians (also a track)
    kVXTexturePath = 0x4008,        // text: the file as the host found it
    kVXTextureFile = 0x400A,        // text: the file name the module gives
    kVXTextureMapChannel = 0x4010,  // int: texture-coordinate channel
};
// Number of texture channels of a material.
inline constexpr uint32_t kVXTextureChannels = 26;
inline constexpr uint32_t VXTextureValue(uint32_t channel, uint32_t value) {
    return kVXTextureChannelStep * channel + value;
}
