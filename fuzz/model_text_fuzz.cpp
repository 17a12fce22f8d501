// Fuzz target of the text inputs of the object model: settings files, data type
// and property value texts (as read from files), and names decoded on their
// way back from a file.
#include <cstdint>
#include <string>

#include "base/kconfig.h"
#include "base/krenaming.h"
#include "model/kdatatype.h"
#include "model/kobject.h"
#include "model/kproperty.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    KConfigFile config;
    config.Parse(bytes, size);
    config.GetValue("NumericField", "Decimal");

    std::string text(bytes, size);  // terminated copy; stops at an embedded NUL
    double values[16];
    KTime time;
    for (const char* type : {"Number", "Vector", "Vector4", "Matrix"})
        KDataType::Find(type)->Parse(values, text.c_str());
    KDataTypeTime::Get()->Parse(&time, text.c_str());
    KDataType::Find(text.c_str());

    KObject owner;
    for (int kind = 0; kind < eKindCount; ++kind) {
        KProperty* p = owner.CreateProperty(text.c_str(), nullptr, kind);
        if (!p) continue;
        p->SetValueFromString(text.c_str());
        p->GetValueAsString();
    }
    owner.FindProperty(text.c_str());

    KFbxRenamingStrategy encode(KFbxRenamingStrategy::eToFile);
    KFbxRenamingStrategy decode(KFbxRenamingStrategy::eFromFile);
    for (int i = 0; i < 3; ++i) {
        KName name(text.c_str(), "Model::");
        encode.Rename(name);
        decode.Rename(name);
        decode.Rename(name);
    }
    return 0;
}
