/*
 * Holds the module-wide host state and wraps string lookup and logging so that, before
 * registration sets the host, they do nothing or return "".
 */
#include "plugin/pluginstate.h"

PluginState g_plugin;

const char16_t* PluginText(uint32_t number) {
    if (g_plugin.host == nullptr) return u"";
    const char16_t* text = VXHost::LookUpString::Call(g_plugin.host, g_plugin.table, number);
    return text != nullptr ? text : u"";
}

void PluginLog(uint32_t level, const char16_t* text) {
    if (g_plugin.host != nullptr) VXHost::LogWide::Call(g_plugin.host, level, text);
}

void PluginLog(uint32_t level, const char* text) {
    if (g_plugin.host != nullptr) VXHost::Log::Call(g_plugin.host, level, text);
}
