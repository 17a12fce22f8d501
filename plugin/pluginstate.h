#pragma once
// Module-wide state, set once by registration and read by every later call.
#include <cstdint>

#include "plugin/host/vxinterfaces.h"

struct PluginState {
    VXHost* host = nullptr;   // the host interface, kept for the module's life
    uint32_t module = 0;      // the host's opaque argument naming this module
    VXStringTable table = 0;  // handle of the module's string table
};

extern PluginState g_plugin;

// String `number` of the module's string table; "" before registration or when
// the host has no such string.
const char16_t* PluginText(uint32_t number);

// Writes a line to the host log (nothing before registration).
void PluginLog(uint32_t level, const char16_t* text);
void PluginLog(uint32_t level, const char* text);
