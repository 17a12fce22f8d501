/*
 * Parses a module's XML options description into categories of typed properties, and checks option
 * values against a property's type and range. Parse builds into a fresh description and only then
 * replaces the current one, so a failure leaves an empty description rather than a half-filled
 * one. ParseProperty runs Check on each default, so every property needs a valid default, since an
 * empty value never passes. Duplicate prop names are caught through Find, which returns the first
 * match.
 */
#include "vxhost/optionsdesc.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "vxhost/xml.h"

namespace {

std::string Get(const VxXmlElement& e, const char* key) {
    const std::string* v = e.Attribute(key);
    return v != nullptr ? *v : std::string();
}

// The whole text must be consumed: "12" passes, while "12px" and "" fail. Integers must also fit
// in 32 bits, so "3000000000" fails, and a float must be finite, so "inf" fails.
bool ParseNumber(const std::string& text, bool integer, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    if (integer) {
        const long long v = std::strtoll(text.c_str(), &end, 10);
        value = static_cast<double>(v);
        if (v < INT32_MIN || v > INT32_MAX) return false;
    } else {
        value = std::strtod(text.c_str(), &end);
        if (!std::isfinite(value)) return false;
    }
    return errno == 0 && end != nullptr && *end == 0;
}

bool ParseProperty(const VxXmlElement& e, VxOptionProperty& p, std::string& error) {
    p = VxOptionProperty{Get(e, "name"), Get(e, "prop"), Get(e, "type"),  Get(e, "default"),
                         Get(e, "min"),  Get(e, "max"),  Get(e, "enable")};
    if (p.prop.empty()) {
        error = "a Property has no prop attribute";
        return false;
    }
    if (p.type != "float" && p.type != "int" && p.type != "bool") {
        error = "property " + p.prop + " has an unknown type '" + p.type + "'";
        return false;
    }
    // Bounds of an int or bool property are parsed as integers; the parsed value is discarded
    // here, and only whether it parses matters.
    const bool integer = p.type != "float";
    double bound = 0.0;
    if ((!p.min.empty() && !ParseNumber(p.min, integer, bound)) ||
        (!p.max.empty() && !ParseNumber(p.max, integer, bound))) {
        error = "property " + p.prop + " has a bad range";
        return false;
    }
    std::string why;
    if (!VxOptionsDescription::Check(p, p.defaultValue, why)) {
        error = "property " + p.prop + " default: " + why;
        return false;
    }
    return true;
}

}  // namespace

const VxOptionProperty* VxOptionsDescription::Find(const std::string& prop) const {
    for (const auto& category : categories) {
        for (const auto& p : category.properties) {
            if (p.prop == prop) return &p;
        }
    }
    return nullptr;
}

bool VxOptionsDescription::Check(const VxOptionProperty& p, const std::string& value,
                                 std::string& error) {
    double v = 0.0, bound = 0.0;
    if (p.type == "bool") {
        // A bool accepts only the text 0 or 1, and its min and max are not consulted.
        if (value == "0" || value == "1") return true;
        error = "'" + value + "' is not 0 or 1";
        return false;
    }
    const bool integer = p.type == "int";
    if (!ParseNumber(value, integer, v)) {
        error = "'" + value + "' is not " + (integer ? "an integer" : "a number");
        return false;
    }
    // A bound that does not parse is skipped here; ParseProperty has already rejected such bounds
    // for parsed descriptions. With min 0 and max 10, the value "11" gives "'11' is outside
    // 0..10".
    if ((!p.min.empty() && ParseNumber(p.min, integer, bound) && v < bound) ||
        (!p.max.empty() && ParseNumber(p.max, integer, bound) && v > bound)) {
        error = "'" + value + "' is outside " + p.min + ".." + p.max;
        return false;
    }
    return true;
}

bool VxOptionsDescription::Parse(const char* data, size_t size, std::string& error) {
    VxOptionsDescription parsed;
    const bool ok = parsed.ParseInto(data, size, error);
    *this = ok ? std::move(parsed) : VxOptionsDescription();
    return ok;
}

bool VxOptionsDescription::ParseInto(const char* data, size_t size, std::string& error) {
    VxXmlElement root;
    if (!VxParseXml(data, size, root, error)) return false;
    if (root.name != "Format") {
        error = "the root element is not Format";
        return false;
    }
    for (const auto& import : root.children) {
        // With several Import elements, the categories of all of them are appended, and the help
        // of the last one is kept.
        if (import.name != "Import") continue;  // other sections are not read
        help = Get(import, "help");
        for (const auto& c : import.children) {
            if (c.name != "Category") continue;
            VxOptionCategory& category = categories.emplace_back();
            category.name = Get(c, "name");
            for (const auto& e : c.children) {
                if (e.name != "Property") continue;
                VxOptionProperty& p = category.properties.emplace_back();
                if (!ParseProperty(e, p, error)) return false;
                // Find returns the first property with this prop; if that is not the one just
                // added, an earlier property shares the name.
                if (&p != Find(p.prop)) {
                    error = "property " + p.prop + " is described twice";
                    return false;
                }
            }
        }
    }
    return true;
}
