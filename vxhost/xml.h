#pragma once
// A small XML reader for the documents a module carries (the options
// description): elements and attributes only. Processing instructions and
// comments are skipped, text between elements is ignored; DOCTYPE and CDATA
// are refused. Nesting and size are bounded.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct VxXmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<VxXmlElement> children;

    // Value of attribute `key`, or null.
    const std::string* Attribute(const std::string& key) const;
};

// Parses `size` bytes (UTF-8, an optional byte-order mark) into `root`. On
// failure returns false with `error` saying what and at which byte offset.
bool VxParseXml(const char* data, size_t size, VxXmlElement& root, std::string& error);
