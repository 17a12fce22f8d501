#pragma once
// An in-memory Norvex host: it loads plugin modules, hands them the host
// interface tables of plugin/host/vxinterfaces.h and records everything they
// do with them (calls, log lines, progress, scene values, registrations), so
// that the command-line program and the tests can show and check it.
//
// Host-side choices: a module argument is the module's 1-based load number; a
// string-table handle is the module argument; looking up a string the table
// does not have returns null; values handed to the scene are decoded for the
// values it knows (the failure text and the ambient colour); 8-bit texts from
// the module (log lines, names) are UTF-8, bytes that are not read as Latin-1.
//
// What the module builds in the scene is kept in `scene` (vxhost/hostscene.h).
// A test can make the host refuse any operation at its n-th call (RefuseCall):
// the refused call fails the way the operation reports failure (null, zero or a
// negative number) and changes nothing.
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plugin/host/vxinterfaces.h"
#include "vxhost/hostscene.h"
#include "vxhost/icon.h"
#include "vxhost/module.h"
#include "vxhost/optionsdesc.h"
#include "vxhost/stringtable.h"

struct VxLogEntry {
    uint32_t level = 0;
    std::u16string text;
    bool wide = false;  // logged as UTF-16 (else 8-bit, widened here)
};

struct VxProgressReport {
    int32_t current = 0;
    int32_t total = 0;
    int32_t reserved = 0;
};

struct VxValue {
    int object = -1;  // -1 the scene, else the index of the node in `scene.nodes`
    uint32_t number = 0;
    uint32_t type = 0;
    std::u16string text;        // kVXSceneFailureText
    std::vector<float> floats;  // kVXSceneAmbientColour
};

struct VxFormat {
    uint32_t module = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
    std::u16string extension;
    std::u16string name;
    VXGUID formatId{};
    VXGUID optionsId{};
    VXFormatProcFn formatProc = nullptr;
    std::vector<uint8_t> record;  // the FORMATINFO bytes as handed over
    std::string optionsResource;  // what the options-resource operation named
    VxOptionsDescription options;
    std::string optionsError;  // why the options description could not be read
};

struct VxIcon {
    uint32_t module = 0;
    std::u16string name;
    VXGUID formatId{};
    bool valid = false;
    VxIconInfo info;
    std::string error;
};

class VxMemoryHost {
  public:
    VxMemoryHost();
    ~VxMemoryHost();
    VxMemoryHost(const VxMemoryHost&) = delete;
    VxMemoryHost& operator=(const VxMemoryHost&) = delete;

    // Loads a module; returns its module argument, or 0 with `error`.
    uint32_t LoadModule(const std::string& path, std::string& error);
    const VxModule* Module(uint32_t module) const;
    // Calls the module's VXDLLFunc.
    uint32_t Command(uint32_t module, uint32_t command, void* argumentPointer, uint32_t argument);
    // Registration: kVXCmdRegister with this host's interface; then reads the
    // options description of each format the module registered. Returns the
    // command's result.
    uint32_t Register(uint32_t module);
    // Calls FormatProc of `formats[format]` with this host's file, scene and
    // operation objects.
    uintptr_t RunFormat(size_t format, uint32_t operation);

    VXHost* Host();
    VXFileContext* File();
    VXScene* Scene();
    VXOperation* Operation();

    void SetPath(const std::string& path) { path_ = path; }
    void SetCancel(bool cancel);
    // Sets an option value after checking it against its description.
    bool SetOption(const VXGUID& optionsId, const std::string& name, const std::string& value,
                   std::string& error);
    // Replaces string `number` of a module's string table (false: no table).
    bool OverrideString(uint32_t module, uint32_t number, std::u16string text);
    const VxStringTable* Strings(uint32_t module) const;
    // Option label: "#n" resolved through the module's string table.
    std::u16string Label(uint32_t module, const std::string& name) const;

    // What happened, in order. The call log is kept while recordCalls is on
    // (tests read it); the command-line host and the benchmarks turn it off,
    // since a large scene makes millions of calls. Call counts and refusals
    // work either way.
    bool recordCalls = true;
    std::vector<std::string> calls;  // "OpenStringTable", "LookUpString 1", ...
    std::vector<VxLogEntry> log;
    std::vector<VxProgressReport> progress;
    std::vector<VxValue> values;
    std::vector<VxFormat> formats;
    std::vector<VxIcon> icons;
    VxHostScene scene;
    std::vector<std::string> problems;  // what the host found wrong in a module's data
    int importFinished = 0;
    int prepareWrite = 0;

    // Test hooks: raise the cancel flag once this many progress reports have
    // arrived (-1: never); run before the scene records a value (may throw).
    int cancelAtProgress = -1;
    std::function<void(uint32_t number)> beforeSetValue;

    // Refuse the `nth` (1-based) call of `operation`, named as in `calls`:
    //   host: OpenStringTable, LookUpString, RegisterFormat, RegisterIcon, Log, LogWide
    //   file: GetPath, PrepareWrite
    //   operation: Progress, IntOption, FloatOption (a refused option gives the fallback)
    //   scene and nodes: SetValue, SetName, SetMatrix, GetMatrix, SetRoll, TransformTrack,
    //     CreateChildNode, Attach, AttachedObject, AddModifier, SetBindMatrix, CreateObject,
    //     CreateMaterial, DefaultMaterial, ImportFinished, AnimRange; for the export Parent,
    //     GetName, Attachment, NodeList, NodeAt, RangeCount, RangeAt
    //   every typed object: AddRef, Modifier, Track; for the export TypeName, Type, IsKind,
    //     QueryGeometry, ReleaseGeometry
    //   mesh: AllocVertices, AllocPolygons, SetPolygonSize, AllocNormals, AllocNormalIndices,
    //     AllocColours, AllocColourAlphas, AllocColourIndices, PrepareLayers,
    //     CreateMapChannel, CreateMapIndexChannel, Channel
    //   camera: SetEye, SetLocalPoint, SetTargetPoint, SetFov, SetFovMode, SetAspectRatio,
    //     SetTarget; GetFov, GetFovMode, Target
    //   skin: AddWeight, SetBindVertices, Finish; BaseObject, VertexCount, InfluenceCount,
    //     Influence, BaseVertices
    //   material: SetMaterialValue, Track, GetMaterialValue
    //   tracks: BindRange, AddKey, SetPivot, AddTransformKey; HasKeys, KeyCount, Key,
    //     GetPivot, TransformKeyCount, TransformKey
    //   keys: SetPoint, SetFloat, SetTangent, SetQuat, SetAngleAxis; GetKeyValue, GetTangent,
    //     GetQuat, GetFloat, GetEuler
    // An operation without a result ignores a refused call; a refused count answers 0.
    // Time and RotationForm of a key are recorded but never refused: no answer of
    // theirs means failure.
    void RefuseCall(const std::string& operation, int nth);
    // Records a call of `operation` (with `detail`, when given, after a space)
    // and says whether it is to be refused; a refused call is recorded with
    // " refused" appended.
    bool Enter(std::string_view operation, std::string_view detail = {});
    // The same with a number as the detail (written only when calls are recorded).
    template <std::integral Number>
    bool Enter(std::string_view operation, Number number) {
        return recordCalls ? Enter(operation, std::string_view(std::to_string(number)))
                           : Enter(operation);
    }
    // Calls of `operation` so far.
    int CallCount(const std::string& operation) const;

  private:
    friend struct VxHostSlots;
    struct LoadedModule;
    struct Objects;

    LoadedModule* Find(uint32_t module) const;
    void ReadOptions(VxFormat& format);
    int32_t IntOption(const VXGUID* id, const char* name, int32_t fallback);
    float FloatOption(const VXGUID* id, const char* name, float fallback);
    const std::string* OptionText(const VXGUID* id, const std::string& name) const;

    std::vector<std::unique_ptr<LoadedModule>> modules_;
    std::unique_ptr<Objects> objects_;
    std::string path_;
    std::vector<std::pair<std::pair<VXGUID, std::string>, std::string>> options_;
    // Looked up by the operation's name as given (no string is made per call).
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>{}(name);
        }
    };
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> callCounts_;
    std::vector<std::pair<std::string, int>> refusals_;
};
