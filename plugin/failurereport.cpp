/*
 * Turns a failed status into one message. ReportFailure copies the string-table format, the status
 * text and its source into fixed buffers. FormatReport fills the format by hand through a writer
 * that never passes its buffer's end. The result becomes the scene's failure text when there is a
 * scene, and is always written to the host log.
 */
#include "plugin/failurereport.h"

#include <cstdio>

#include "plugin/fbxformat.h"
#include "plugin/host/vxprotocol.h"
#include "plugin/pluginstate.h"

namespace {

// Put keeps back one byte for the NUL: with size 4, at most three characters are stored and the
// rest are dropped, so Finish's index is always inside the buffer.
class BoundedWriter {
  public:
    BoundedWriter(char* out, size_t size) : out_(out), size_(size) {}
    void Put(char c) {
        if (used_ + 1 < size_) out_[used_++] = c;
    }
    void Put(const char* text, size_t n) {
        for (size_t i = 0; i < n; ++i) Put(text[i]);
    }
    void Put(const char* text) {
        while (text != nullptr && *text != 0) Put(*text++);
    }
    void Finish() {
        if (size_ > 0) out_[used_] = 0;
    }

  private:
    char* out_;
    size_t size_;
    size_t used_ = 0;
};

}  // namespace

void FormatReport(char* out, size_t size, const char* format, const char* text, const char* source,
                  int32_t line) {
    if (out == nullptr) return;
    BoundedWriter writer(out, size);
    // Conversions that are copied as written still use up an argument: in "%x %s" the %s takes
    // argument 1, the source.
    int next = 0;  // index of the argument the next conversion takes
    for (const char* p = format != nullptr ? format : ""; *p != 0; ++p) {
        // A '%' that ends the format is copied as a plain character.
        if (p[0] != '%' || p[1] == 0) {
            writer.Put(*p);
        } else if (p[1] == '%') {
            writer.Put('%');
            ++p;
        } else {
            const char kind = p[1];
            const int arg = next++;
            if (kind == 's' && arg < 2) {
                writer.Put(arg == 0 ? text : source);
            } else if (kind == 'd' && arg == 2) {
                // 16 bytes hold any int, with its sign and the NUL.
                char digits[16];
                std::snprintf(digits, sizeof digits, "%d", static_cast<int>(line));
                writer.Put(digits);
            } else {
                writer.Put(p, 2);
            }
            ++p;
        }
    }
    writer.Finish();
}

void ReportFailure(const FDStatus& status, VXScene* scene) {
    char format[kReportBytes];
    char text[kReportBytes];
    char source[kReportBytes];
    char message[kReportBytes];
    vx_STRING(PluginText(kTextFailureFormat)).Get(format, sizeof format);
    status.text.Get(text, sizeof text);
    status.sourceFile.Get(source, sizeof source);
    FormatReport(message, sizeof message, format, text, source, status.line);
    const vx_STRING report(message);
    if (scene != nullptr) {
        VXScene::SetValue::Call(scene, kVXSceneFailureText.number, report.GetBuffer(),
                                kVXSceneFailureText.type);
    }
    PluginLog(kVXLogError, report.GetBuffer());
}
