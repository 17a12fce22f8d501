#pragma once
// The options description a module carries for its import options: a Format
// root, an Import element (with the name of its help page) holding Category
// elements, each holding Property elements in display order.
#include <cstddef>
#include <string>
#include <vector>

struct VxOptionProperty {
    std::string name;  // label; "#n" refers to string n of the module's string table
    std::string prop;  // option name the module reads the value by
    std::string type;  // "float", "int" or "bool"
    std::string defaultValue;
    std::string min;     // empty when unbounded
    std::string max;     // empty when unbounded
    std::string enable;  // expression making the field editable; empty: always
};

struct VxOptionCategory {
    std::string name;
    std::vector<VxOptionProperty> properties;
};

struct VxOptionsDescription {
    std::string help;
    std::vector<VxOptionCategory> categories;

    const VxOptionProperty* Find(const std::string& prop) const;
    // Parses the document; false with `error` (and an empty description) when
    // it is not a valid description.
    bool Parse(const char* data, size_t size, std::string& error);
    // Checks `value` against the type and range of `property`.
    static bool Check(const VxOptionProperty& property, const std::string& value,
                      std::string& error);

  private:
    bool ParseInto(const char* data, size_t size, std::string& error);
};
