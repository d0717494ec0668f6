// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A console reporter that also keeps each benchmark's time per iteration
// (the mean, with repetitions), so that a benchmark can print ratios to a
// baseline measured in the same run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class ratio_reporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    // name's time as a multiple of baseline's; 0 when either did not run.
    double ratio(const std::string& name, const std::string& baseline) {
        double base = seconds[baseline];
        return base > 0 ? seconds[name] / base : 0.0;
    }
    std::map<std::string, double> seconds;
};
