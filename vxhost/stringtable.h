#pragma once
// A module's string table ("LNG" resource), as the host parses it.
//
// The text is 8-bit with CR LF (or LF) line ends. A line `N="text"` defines
// string N (0 to 65535); spaces may surround the number and the equals sign.
// Inside the quotes `\"` stands for a double quote and `\\` for a backslash;
// any other backslash is kept. A line starting with ';' is a comment; blank
// lines carry nothing.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class VxStringTable {
  public:
    // Parses `size` bytes. Malformed lines, and repeated numbers after their
    // first definition, are left out and described in `errors` ("line 3: ...");
    // returns true when there were none.
    bool Parse(const char* data, size_t size);

    // Text of string `number`, or null.
    const std::u16string* Find(uint32_t number) const;
    void Set(uint32_t number, std::u16string text) { entries_[number] = std::move(text); }
    const std::map<uint32_t, std::u16string>& Entries() const { return entries_; }
    const std::vector<std::string>& Errors() const { return errors_; }

  private:
    bool ParseLine(std::string_view line, size_t lineNumber);

    std::map<uint32_t, std::u16string> entries_;
    std::vector<std::string> errors_;
};
