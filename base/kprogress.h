#pragma once
// KProgress: the process-wide progress of the current long operation. Readers
// and writers fetch the one shared object, announce a number of steps, step it
// with texts such as "Storing models" and end it. A program shows it by
// installing a display callback (the command-line tools draw a progress bar)
// and may ask the operation to stop through Cancel.
//
// Fetching and every operation are safe from any thread; the display callback
// is called on the thread that changed the progress, outside the lock.
#include <atomic>
#include <mutex>

#include "base/kexport.h"
#include "base/kstring.h"

class NVX_API KProgress {
  public:
    // What the display sees after each change.
    struct State {
        int mStep;
        int mTotal;  // 0: unknown
        bool mEnded;
        const char* mText;  // valid during the call only
    };
    using DisplayFn = void (*)(void* user, const State& state);

    // The shared object, made on first use.
    static KProgress& Get();

    // Starts an operation of total steps (negative counts as 0) with a text;
    // clears the step, the end mark and a previous cancellation.
    void Begin(int total, const char* text = nullptr);
    // Advances by count steps (never beyond the total when one is known) and,
    // when text is given, replaces the text.
    void Step(const char* text = nullptr, int count = 1);
    void SetText(const char* text);
    void End();

    int GetStep() const;
    int GetTotal() const;
    bool IsEnded() const;
    KString GetText() const;
    // 0..100; 0 while the total is unknown.
    double GetPercent() const;

    // Installs (or, with null, removes) the display.
    void SetDisplay(DisplayFn fn, void* user);
    void Cancel() { mCancelled = true; }
    bool IsCancelled() const { return mCancelled; }

  private:
    KProgress() = default;
    void Show();

    mutable std::mutex mLock;
    int mStep = 0;
    int mTotal = 0;
    bool mEnded = true;
    KString mText;
    DisplayFn mDisplay = nullptr;
    void* mUser = nullptr;
    std::atomic<bool> mCancelled{false};
};
