/*
 * Tests the single shared KProgress. Begin, Step, SetText and End each hand the current state to
 * the display callback set by SetDisplay. Seen turns each call into one line. Steps are clamped to
 * a positive total and must add up across threads.
 */
#include "base/kprogress.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Seen {
    std::vector<std::string> lines;
    // Static so it fits the callback signature; the user pointer is the Seen passed to SetDisplay.
    static void Show(void* user, const KProgress::State& s) {
        static_cast<Seen*>(user)->lines.push_back(std::to_string(s.mStep) + "/" +
                                                  std::to_string(s.mTotal) + " " + s.mText +
                                                  (s.mEnded ? " end" : ""));
    }
};

TEST(KProgress, StepsTextsAndEnd) {
    KProgress& p = KProgress::Get();
    EXPECT_EQ(&p, &KProgress::Get());
    Seen seen;
    p.SetDisplay(&Seen::Show, &seen);
    p.Begin(3, "Storing models");
    p.Step();
    p.Step("Storing take Take 001", 5);  // clamped to the total
    EXPECT_EQ(p.GetPercent(), 100.0);
    p.SetText("Done");
    p.End();
    p.SetDisplay(nullptr, nullptr);
    // With no display the step still updates the state, as the text check below shows.
    p.Step("unseen");
    EXPECT_EQ(seen.lines,
              (std::vector<std::string>{"0/3 Storing models", "1/3 Storing models",
                                        "3/3 Storing take Take 001", "3/3 Done", "3/3 Done end"}));
    EXPECT_TRUE(p.IsEnded());
    EXPECT_STREQ(p.GetText().Buffer(), "unseen");

    // A negative total becomes 0. With no total the step is not clamped, a negative increment is
    // ignored and the percent stays 0.
    p.Begin(-4);
    EXPECT_EQ(p.GetTotal(), 0);
    p.Step(nullptr, 7);
    p.Step(nullptr, -2);
    EXPECT_EQ(p.GetStep(), 7);
    EXPECT_EQ(p.GetPercent(), 0.0);
    EXPECT_FALSE(p.IsEnded());
    p.Cancel();
    EXPECT_TRUE(p.IsCancelled());
    // Begin clears the cancelled flag.
    p.Begin(1);
    EXPECT_FALSE(p.IsCancelled());
}

TEST(KProgress, SharedAcrossThreads) {
    // A total of 0 disables clamping, so every step counts.
    KProgress::Get().Begin(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) KProgress::Get().Step("x");
        });
    for (auto& t : threads) t.join();
    // 4 threads times 1000 steps; no step may be lost.
    EXPECT_EQ(KProgress::Get().GetStep(), 4000);
}

}  // namespace
