/*
 * Holds one shared progress record. Each change updates its fields under mLock, then calls Show.
 * Show copies the callback and a snapshot of the state, then calls the display after the lock is
 * released. A display can therefore read the progress through the getters without deadlocking.
 * Cancellation lives in an atomic flag outside the lock.
 */
#include "base/kprogress.h"

KProgress& KProgress::Get() {
    static KProgress progress;
    return progress;
}

void KProgress::Begin(int total, const char* text) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        mTotal = total > 0 ? total : 0;
        mStep = 0;
        mEnded = false;
        mText = text ? text : "";
    }
    // The flag is atomic, so it is cleared without the lock, after the other fields are reset.
    mCancelled = false;
    Show();
}

void KProgress::Step(const char* text, int count) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (count > 0) {
            // Caps the advance at the remaining room. With total 10, step 8 and count 5, room is 2
            // and the step becomes 10. With no total, the cap is the int maximum, so the step
            // cannot overflow.
            int room = mTotal > 0 ? mTotal - mStep : 0x7FFFFFFF - mStep;
            mStep += count < room ? count : room;
        }
        if (text) mText = text;
    }
    Show();
}

void KProgress::SetText(const char* text) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        mText = text ? text : "";
    }
    Show();
}

void KProgress::End() {
    {
        std::lock_guard<std::mutex> guard(mLock);
        // With a known total, the step is filled to it, so GetPercent reads 100 after End.
        if (mTotal > 0) mStep = mTotal;
        mEnded = true;
    }
    Show();
}

int KProgress::GetStep() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mStep;
}

int KProgress::GetTotal() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mTotal;
}

bool KProgress::IsEnded() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mEnded;
}

KString KProgress::GetText() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mText;
}

double KProgress::GetPercent() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mTotal > 0 ? 100.0 * mStep / mTotal : 0.0;
}

void KProgress::SetDisplay(DisplayFn fn, void* user) {
    std::lock_guard<std::mutex> guard(mLock);
    mDisplay = fn;
    mUser = user;
}

void KProgress::Show() {
    DisplayFn fn;
    void* user;
    KString text;
    State state;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (!mDisplay) return;
        fn = mDisplay;
        user = mUser;
        text = mText;
        // The text pointer is set only after the lock is released, and it points into the local
        // copy. It therefore stays valid for the whole call even if another thread replaces mText.
        state = State{mStep, mTotal, mEnded, nullptr};
    }
    state.mText = text.Buffer();
    fn(user, state);
}
