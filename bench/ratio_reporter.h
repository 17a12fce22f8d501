#pragma once
// A console reporter that keeps every run's time per iteration, so that a
// benchmark program can print its figures as ratios to a baseline measured in
// the same run (the machine is shared and noisy; absolute times are not).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) mTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatio(const char* subject, const char* baseline) {
        if (!mTimes.count(subject) || !mTimes.count(baseline)) return;
        std::printf("%-28s %6.2fx the time of %s\n", subject, mTimes[subject] / mTimes[baseline],
                    baseline);
    }

  private:
    std::map<std::string, double> mTimes;
};
