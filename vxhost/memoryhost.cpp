/*
 * Implements VxMemoryHost by handing modules four bound interface objects (host, file, operation,
 * scene). Each object carries a pointer to a slot table of VxHostSlots functions and a
 * back-pointer to its owning host. A module calling through a slot reaches the host through that
 * owner pointer. Every slot first calls Enter, which counts the call, optionally records it and
 * says whether a test asked for it to be refused; a refused slot returns its failure value and
 * changes nothing. Modules are kept in load order and addressed by a 1-based number. Register
 * sends the registration command and then reads the options description of each format that
 * command added.
 */
#include "vxhost/memoryhost.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugin/host/vxprotocol.h"
#include "vxhost/slottable.h"
#include "vxhost/text.h"

namespace {

// Fails the build if any of the four interfaces has more slots than kVxTableSize.
static_assert(VXHost::kSlotCount <= kVxTableSize && VXFileContext::kSlotCount <= kVxTableSize &&
              VXOperation::kSlotCount <= kVxTableSize && VXScene::kSlotCount <= kVxTableSize);

constexpr size_t kMaxText = 1 << 16;  // longest text read from a module, in units
constexpr size_t kMaxName = 260;      // longest name, extension or path read from a module

template <typename Interface>
using Bound = VxBound<Interface>;

// 8-bit text from the module: UTF-8, other bytes as Latin-1.
std::u16string NarrowToWide(const char* text) {
    // The text is read with a bound of kMaxText before it is decoded, so an unterminated module
    // string cannot be read without limit.
    return VxFromUtf8(VxReadNarrow(text, kMaxText));
}

}  // namespace

// tableOpened records that a string-table resource was found and parsed; it stays set even when
// parsing reported errors, and Strings then returns whatever was parsed.
struct VxMemoryHost::LoadedModule {
    VxModule module;
    bool tableOpened = false;
    VxStringTable strings;
};

// Kept behind a unique_ptr so the addresses handed to modules stay fixed for the host's lifetime.
struct VxMemoryHost::Objects {
    Bound<VXHost> host;
    Bound<VXFileContext> file;
    Bound<VXOperation> operation;
    Bound<VXScene> scene;
};

// The implementations behind the slots.
struct VxHostSlots {
    // The pointer a module passes back is one of the Bound objects from Host(), File(),
    // Operation() or Scene(); casting it down recovers the owning host, so it must come from a
    // host, not from elsewhere.
    template <typename Interface>
    static VxMemoryHost& Owner(Interface* object) {
        return *static_cast<Bound<Interface>*>(object)->owner;
    }

    // The string-table handle is the module number itself; 0 means refused, unknown module or no
    // table resource.
    static VXStringTable VXCALL OpenStringTable(VXHost* self, uint32_t module) {
        VxMemoryHost& h = Owner(self);
        if (h.Enter("OpenStringTable")) return 0;
        VxMemoryHost::LoadedModule* m = h.Find(module);
        if (m == nullptr) return 0;
        // A missing resource leaves tableOpened false, so each later call searches again and adds
        // the problem again.
        if (!m->tableOpened) {
            const VxModuleResource* r =
                m->module.FindResource(kVXStringTableType, kVXStringTableName);
            if (r == nullptr) {
                h.problems.push_back("the module has no string table LNG/ENG");
                return 0;
            }
            // Set before parsing so a table with errors is parsed and reported only once.
            m->tableOpened = true;
            if (!m->strings.Parse(reinterpret_cast<const char*>(r->bytes), r->size)) {
                for (const auto& e : m->strings.Errors()) h.problems.push_back("LNG/ENG " + e);
            }
        }
        return module;
    }

    static const char16_t* VXCALL LookUpString(VXHost* self, VXStringTable table, uint32_t number) {
        VxMemoryHost& h = Owner(self);
        if (h.Enter("LookUpString", number)) return nullptr;
        // A handle above UINT32_MAX cannot be a module number, so it resolves to no table.
        const VxStringTable* strings = table <= UINT32_MAX ? h.Strings(uint32_t(table)) : nullptr;
        const std::u16string* text = strings != nullptr ? strings->Find(number) : nullptr;
        // The pointer refers to the host's stored string; null means no such number or no opened
        // table.
        return text != nullptr ? text->c_str() : nullptr;
    }

    static void VXCALL RegisterFormat(VXHost* self, const FORMATINFO* info) {
        VxMemoryHost& h = Owner(self);
        if (h.Enter("RegisterFormat")) return;
        // The size must match exactly, because the whole record is then copied as
        // sizeof(FORMATINFO) bytes.
        if (info == nullptr || info->size != sizeof(FORMATINFO)) {
            h.problems.push_back("format record refused: its size is not " +
                                 std::to_string(sizeof(FORMATINFO)));
            return;
        }
        VxFormat f;
        const auto* bytes = reinterpret_cast<const uint8_t*>(info);
        f.record.assign(bytes, bytes + sizeof(FORMATINFO));
        f.module = info->module;
        f.size = info->size;
        f.flags = info->flags;
        f.extension = VxReadWide(reinterpret_cast<const char16_t*>(info->extension), kMaxName);
        f.name = VxReadWide(reinterpret_cast<const char16_t*>(info->name), kMaxName);
        f.formatId = info->formatId;
        f.optionsId = info->optionsId;
        f.formatProc = reinterpret_cast<VXFormatProcFn>(info->formatProc);
        // Nonzero reserved bytes only add a problem; the record is still accepted.
        bool reservedZero = info->reserved1 == 0;
        for (const uint8_t b : info->reserved2) reservedZero = reservedZero && b == 0;
        if (!reservedZero) h.problems.push_back("format record has nonzero reserved bytes");
        // A record needs a callback and an extension; an empty name is accepted.
        if (f.formatProc == nullptr || f.extension.empty()) {
            h.problems.push_back("format record refused: no extension or no format callback");
            return;
        }
        h.formats.push_back(std::move(f));
    }

    // Every call adds an icon entry, valid or not. The resource is looked up by the UTF-8 form of
    // the name, and an unknown module yields "no icon resource". formatId stays zero when none is
    // given.
    static void VXCALL RegisterIcon(VXHost* self, uint32_t module, const char16_t* name,
                                    const VXGUID* formatId) {
        VxMemoryHost& h = Owner(self);
        if (h.Enter("RegisterIcon")) return;
        VxIcon icon;
        icon.module = module;
        icon.name = VxReadWide(name, kMaxName);
        if (formatId != nullptr) icon.formatId = *formatId;
        const VxMemoryHost::LoadedModule* m = h.Find(module);
        const VxModuleResource* r =
            m != nullptr ? m->module.FindResource(kVXIconResourceType, VxToUtf8(icon.name))
                         : nullptr;
        if (r == nullptr) {
            icon.error = "no icon resource of that name";
        } else {
            icon.valid = VxParseIcon(r->bytes, r->size, icon.info, icon.error);
        }
        if (!icon.valid) h.problems.push_back("icon " + VxToUtf8(icon.name) + ": " + icon.error);
        h.icons.push_back(std::move(icon));
    }

    static void VXCALL Log(VXHost* self, uint32_t level, const char* text) {
        VxMemoryHost& h = Owner(self);
        if (h.Enter("Log")) return;
        h.log.push_back(VxLogEntry{level, NarrowToWide(text), false});
    }

    static void VXCALL LogWide(VXHost* self, uint32_t level, const char16_t* text) {
        VxMemoryHost& h = Owner(self);
        if (h.Enter("LogWide")) return;
        h.log.push_back(VxLogEntry{level, VxReadWide(text, kMaxText), true});
    }

    // Counts the request and, unless refused, always succeeds.
    static int32_t VXCALL PrepareWrite(VXFileContext* self) {
        VxMemoryHost& h = Owner(self);
        if (h.Enter("PrepareWrite")) return 0;
        ++h.prepareWrite;
        return 1;
    }

    // The path and its terminator must fit: for the path "a.x", size 4 succeeds and size 3 writes
    // an empty string and returns 0. flags is ignored.
    static int32_t VXCALL GetPath(VXFileContext* self, char* buffer, uint32_t size,
                                  uint32_t /*flags*/) {
        VxMemoryHost& h = Owner(self);
        if (h.Enter("GetPath")) return 0;
        if (buffer == nullptr || size == 0) return 0;
        if (h.path_.size() >= size) {
            buffer[0] = 0;
            return 0;
        }
        std::memcpy(buffer, h.path_.c_str(), h.path_.size() + 1);
        return 1;
    }

    // The report is stored before the check. With cancelAtProgress 2, the second report raises the
    // cancel flag; with 0, the first report already does. Nothing here clears the flag.
    static void VXCALL Progress(VXOperation* self, int32_t current, int32_t total,
                                int32_t reserved) {
        VxMemoryHost& h = Owner(self);
        if (h.Enter("Progress")) return;
        h.progress.push_back(VxProgressReport{current, total, reserved});
        if (h.cancelAtProgress >= 0 && h.progress.size() >= size_t(h.cancelAtProgress)) {
            h.SetCancel(true);
        }
    }

    // Enter is called inside the member function, which keys the record by the option name.
    static int32_t VXCALL IntOption(VXOperation* self, const VXGUID* id, const char* name,
                                    int32_t fallback) {
        return Owner(self).IntOption(id, name, fallback);
    }

    static float VXCALL FloatOption(VXOperation* self, const VXGUID* id, const char* name,
                                    float fallback) {
        return Owner(self).FloatOption(id, name, fallback);
    }

    // The hook runs only for a call that was not refused, before the null check. A null value
    // returns 0 and records nothing. Values of other numbers or types are recorded with number and
    // type only.
    static int32_t VXCALL SetValue(VXScene* self, uint32_t number, const void* value,
                                   uint32_t type) {
        VxMemoryHost& h = Owner(self);
        if (h.Enter("SetValue", number)) return 0;
        if (h.beforeSetValue) h.beforeSetValue(number);
        if (value == nullptr) return 0;
        VxValue v;
        // The index stored in the receiving bound object tells which scene object the value
        // belongs to.
        v.object = static_cast<Bound<VXScene>*>(self)->index;
        v.number = number;
        v.type = type;
        if (number == kVXSceneFailureText.number && type == kVXSceneFailureText.type) {
            v.text = VxReadWide(static_cast<const char16_t*>(value), kMaxText);
        } else if (number == kVXSceneAmbientColour.number && type == kVXSceneAmbientColour.type) {
            const auto* f = static_cast<const float*>(value);
            // The ambient colour is read as three floats from the module's pointer.
            v.floats.assign(f, f + 3);
        }
        h.values.push_back(std::move(v));
        return 1;
    }

    // Built once, on first use, and shared by every VxMemoryHost; only the owner pointer differs
    // per host.
    static const VXSlotFn* HostTable() {
        static const VxTable table = VxFilledTable<kVxIdHost>([](VXSlotFn* t) {
            VXHost::OpenStringTable::Fill(t, &OpenStringTable);
            VXHost::LookUpString::Fill(t, &LookUpString);
            VXHost::RegisterFormat::Fill(t, &RegisterFormat);
            VXHost::RegisterIcon::Fill(t, &RegisterIcon);
            VXHost::Log::Fill(t, &Log);
            VXHost::LogWide::Fill(t, &LogWide);
        });
        return table.data();
    }

    static const VXSlotFn* FileTable() {
        static const VxTable table = VxFilledTable<kVxIdFile>([](VXSlotFn* t) {
            VXFileContext::PrepareWrite::Fill(t, &PrepareWrite);
            VXFileContext::GetPath::Fill(t, &GetPath);
        });
        return table.data();
    }

    static const VXSlotFn* OperationTable() {
        static const VxTable table = VxFilledTable<kVxIdOperation>([](VXSlotFn* t) {
            VXOperation::Progress::Fill(t, &Progress);
            VXOperation::IntOption::Fill(t, &IntOption);
            VXOperation::FloatOption::Fill(t, &FloatOption);
        });
        return table.data();
    }

    static const VXSlotFn* SceneTable() {
        static const VxTable table = VxFilledTable<kVxIdScene>([](VXSlotFn* t) {
            VXScene::SetValue::Fill(t, &SetValue);
            // The scene table also carries the slots of the scene's typed objects.
            VxFillSceneObjectSlots(t);
        });
        return table.data();
    }
};

// Wires each bound object to its shared table and to this host, and clears the operation's
// reserved bytes and cancel flag so a module reads defined values.
VxMemoryHost::VxMemoryHost() : objects_(std::make_unique<Objects>()) {
    objects_->host.slots = VxHostSlots::HostTable();
    objects_->file.slots = VxHostSlots::FileTable();
    objects_->operation.slots = VxHostSlots::OperationTable();
    objects_->scene.slots = VxHostSlots::SceneTable();
    // The owner pointers stay valid because the deleted copy constructor also suppresses an
    // implicit move, so the host never changes address.
    objects_->host.owner = objects_->file.owner = this;
    objects_->operation.owner = objects_->scene.owner = this;
    std::memset(objects_->operation.reserved, 0, sizeof objects_->operation.reserved);
    objects_->operation.cancel = 0;
}

VxMemoryHost::~VxMemoryHost() = default;

VXHost* VxMemoryHost::Host() {
    return &objects_->host;
}
VXFileContext* VxMemoryHost::File() {
    return &objects_->file;
}
VXScene* VxMemoryHost::Scene() {
    return &objects_->scene;
}
VXOperation* VxMemoryHost::Operation() {
    return &objects_->operation;
}

// The flag lives in the operation object itself, where the module reads it without a call.
void VxMemoryHost::SetCancel(bool cancel) {
    objects_->operation.cancel = cancel ? 1 : 0;
}

// Module numbers are 1-based: with three modules, number 3 is modules_[2], while 0 and 4 give
// null.
VxMemoryHost::LoadedModule* VxMemoryHost::Find(uint32_t module) const {
    return module >= 1 && module <= modules_.size() ? modules_[module - 1].get() : nullptr;
}

// A failed load adds nothing and returns 0. A resource error only adds a problem; the load still
// succeeds. The returned number is the count after the push, so the first module is 1.
uint32_t VxMemoryHost::LoadModule(const std::string& path, std::string& error) {
    auto loaded = std::make_unique<LoadedModule>();
    if (!loaded->module.Load(path, error)) return 0;
    if (!loaded->module.ResourceError().empty()) problems.push_back(loaded->module.ResourceError());
    modules_.push_back(std::move(loaded));
    return uint32_t(modules_.size());
}

const VxModule* VxMemoryHost::Module(uint32_t module) const {
    const LoadedModule* m = Find(module);
    return m != nullptr ? &m->module : nullptr;
}

// An unknown module returns 0 without calling anything, which cannot be told apart from a command
// that returned 0.
uint32_t VxMemoryHost::Command(uint32_t module, uint32_t command, void* argumentPointer,
                               uint32_t argument) {
    const LoadedModule* m = Find(module);
    return m != nullptr ? m->module.Entry()(command, argumentPointer, argument) : 0;
}

// Formats from index before onward are exactly those registered during this command. The module
// number goes as the argument so the module can name itself in later calls.
uint32_t VxMemoryHost::Register(uint32_t module) {
    const size_t before = formats.size();
    const uint32_t result = Command(module, kVXCmdRegister, Host(), module);
    for (size_t i = before; i < formats.size(); ++i) ReadOptions(formats[i]);
    return result;
}

// The options-resource operation is called with null objects and must return narrow text: the part
// before the first separator is the resource type, the rest the resource name.
void VxMemoryHost::ReadOptions(VxFormat& format) {
    const auto ref = reinterpret_cast<const char*>(
        format.formatProc(kVXOpOptionsResource, nullptr, nullptr, nullptr));
    format.optionsResource = VxReadNarrow(ref, kMaxName);
    const size_t bar = format.optionsResource.find(kVXResourceNameSeparator);
    const LoadedModule* m = Find(format.module);
    // This case sets optionsError but adds no problem; a missing resource or a failed parse below
    // does both.
    if (bar == std::string::npos || m == nullptr) {
        format.optionsError = "the format names no options description";
        return;
    }
    const VxModuleResource* r = m->module.FindResource(format.optionsResource.substr(0, bar),
                                                       format.optionsResource.substr(bar + 1));
    if (r == nullptr) {
        format.optionsError = "no resource " + format.optionsResource;
    } else if (format.options.Parse(reinterpret_cast<const char*>(r->bytes), r->size,
                                    format.optionsError)) {
        return;
    }
    problems.push_back("options description: " + format.optionsError);
}

// An out-of-range index returns 0 without calling any callback.
uintptr_t VxMemoryHost::RunFormat(size_t format, uint32_t operation) {
    if (format >= formats.size()) return 0;
    return formats[format].formatProc(operation, File(), Scene(), Operation());
}

const VxStringTable* VxMemoryHost::Strings(uint32_t module) const {
    const LoadedModule* m = Find(module);
    return m != nullptr && m->tableOpened ? &m->strings : nullptr;
}

// Works only after the module has opened its table through OpenStringTable.
bool VxMemoryHost::OverrideString(uint32_t module, uint32_t number, std::u16string text) {
    LoadedModule* m = Find(module);
    if (m == nullptr || !m->tableOpened) return false;
    m->strings.Set(number, std::move(text));
    return true;
}

// "#12" gives string 12 when the table has it. "#12a", "#" alone, a module without an opened table
// or a missing number all give the name widened as written.
std::u16string VxMemoryHost::Label(uint32_t module, const std::string& name) const {
    if (name.size() > 1 && name[0] == '#') {
        const VxStringTable* strings = Strings(module);
        char* end = nullptr;
        const unsigned long n = std::strtoul(name.c_str() + 1, &end, 10);
        const std::u16string* text = strings != nullptr && *end == 0 && n <= UINT32_MAX
                                         ? strings->Find(uint32_t(n))
                                         : nullptr;
        if (text != nullptr) return *text;
    }
    return VxWiden(name);
}

// Values stored by SetOption come first. Otherwise the default comes from the first registered
// format whose optionsId matches and whose description has the name. A null id finds nothing.
const std::string* VxMemoryHost::OptionText(const VXGUID* id, const std::string& name) const {
    if (id == nullptr) return nullptr;
    for (const auto& [key, value] : options_) {
        if (key.first == *id && key.second == name) return &value;
    }
    for (const auto& f : formats) {
        const VxOptionProperty* p = f.optionsId == *id ? f.options.Find(name) : nullptr;
        if (p != nullptr) return &p->defaultValue;
    }
    return nullptr;
}

// strtol parses leading digits: "12abc" gives 12, and "abc" gives 0 rather than the fallback.
int32_t VxMemoryHost::IntOption(const VXGUID* id, const char* name, int32_t fallback) {
    const std::string key = VxReadNarrow(name, kMaxName);
    if (Enter("IntOption", key)) return fallback;  // refused: as if the host had no value
    const std::string* text = OptionText(id, key);
    return text != nullptr ? int32_t(std::strtol(text->c_str(), nullptr, 10)) : fallback;
}

float VxMemoryHost::FloatOption(const VXGUID* id, const char* name, float fallback) {
    const std::string key = VxReadNarrow(name, kMaxName);
    if (Enter("FloatOption", key)) return fallback;
    const std::string* text = OptionText(id, key);
    return text != nullptr ? std::strtof(text->c_str(), nullptr) : fallback;
}

// The property comes from the first matching format that describes the name. An existing (id,
// name) pair is updated in place, otherwise one is appended, so each pair is stored once.
bool VxMemoryHost::SetOption(const VXGUID& optionsId, const std::string& name,
                             const std::string& value, std::string& error) {
    const VxOptionProperty* property = nullptr;
    for (const auto& f : formats) {
        if (f.optionsId == optionsId && property == nullptr) property = f.options.Find(name);
    }
    if (property == nullptr) {
        error = "no option " + name + " is described for " + VxGuidText(optionsId);
        return false;
    }
    if (!VxOptionsDescription::Check(*property, value, error)) {
        error = "option " + name + ": " + error;
        return false;
    }
    for (auto& [key, stored] : options_) {
        if (key.first == optionsId && key.second == name) {
            stored = value;
            return true;
        }
    }
    options_.push_back({{optionsId, name}, value});
    return true;
}

// The count includes refused calls, so refusing calls 2 and 3 of one operation needs two entries.
void VxMemoryHost::RefuseCall(const std::string& operation, int nth) {
    refusals_.emplace_back(operation, nth);
}

// With RefuseCall("Log", 2), the first Log passes, the second is refused and the third passes
// again. Counting and refusal happen whether or not calls are recorded.
bool VxMemoryHost::Enter(std::string_view operation, std::string_view detail) {
    auto count = callCounts_.find(operation);
    // The transparent hash lets find take the string_view; a std::string key is made only on an
    // operation's first call.
    if (count == callCounts_.end()) count = callCounts_.emplace(std::string(operation), 0).first;
    const int n = ++count->second;
    bool refuse = false;
    for (const auto& [op, nth] : refusals_) refuse = refuse || (op == operation && nth == n);
    if (recordCalls) {
        std::string entry(operation);
        if (!detail.empty()) entry.append(" ").append(detail);
        if (refuse) entry += " refused";
        calls.push_back(std::move(entry));
    }
    return refuse;
}

// Unknown operations count 0; refused calls are included.
int VxMemoryHost::CallCount(const std::string& operation) const {
    const auto it = callCounts_.find(operation);
    return it != callCounts_.end() ? it->second : 0;
}
