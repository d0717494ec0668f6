// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench_results.h"

#include <cstdio>

// Looks up benchmark results by name and turns rows of ratios into a Markdown report. A failed
// lookup yields zeros and leaves its name in missing_results, so that list has to be checked
// before the figures are believed. The table, the reading and every_goal_met share one rule: a row
// misses only when its goal is above 0 and its ratio is greater than the goal, so an equal ratio
// meets it.
std::map<std::string, bench_result> bench_results;

std::vector<std::string> missing_results;

const bench_result& result_of(const std::string& name) {
    // Static, so the reference returned for a missing name stays valid after the call.
    static const bench_result none;
    auto found = bench_results.find(name);
    if (found != bench_results.end())
        return found->second;
    // Added on every failed lookup, so a name asked for twice is listed twice.
    missing_results.push_back(name);
    return none;
}

double counter_of(const bench_result& result, const std::string& name) {
    auto found = result.counters.find(name);
    return found != result.counters.end() ? found->second : 0;
}

namespace {

// The pattern must take exactly one double; text beyond 63 characters is cut off.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string verdict_of(const bench_row& row) {
    // Also keeps a zero goal out of the division below.
    if (row.goal <= 0)
        return "(no goal)";
    if (row.ratio <= row.goal)
        return "met";
    // A ratio of 1.30 against a goal of 1.25 gives 1.04 - 1, so "missed by 4%".
    return "missed by " + format("%.0f%%", (row.ratio / row.goal - 1) * 100);
}

} // namespace

bool every_goal_met(const std::vector<bench_row>& rows) {
    for (const bench_row& row : rows)
        if (row.goal > 0 && row.ratio > row.goal)
            return false;
    return true;
}

std::string performance_doc(const std::vector<bench_row>& rows, const std::string& machine,
                            const std::vector<std::string>& notes) {
    std::string doc = "# Performance\n\n"
                      "Written by `bench/run.sh` (Release build) on " +
                      machine +
                      ". Every figure is a ratio against a baseline measured in the same run on "
                      "the same machine, each time the fastest of the repetitions of a "
                      "benchmark; the absolute times only show the scale.\n\n"
                      "| What | Measured | Baseline | Ratio | Goal | |\n"
                      "|---|---|---|---|---|---|\n";
    // Ratios under 0.01 are printed with two significant digits: 0.0042 would otherwise show as
    // 0.00.
    for (const bench_row& row : rows)
        doc += "| " + row.what + " | " + row.measured + " | " + row.baseline + " | " +
               format(row.ratio < 0.01 ? "%.2g" : "%.2f", row.ratio) + " | " +
               (row.goal > 0 ? format("≤ %.2f", row.goal) : std::string("–")) + " | " +
               verdict_of(row) + " |\n";
    doc += "\n## Reading\n\n";
    for (const std::string& note : notes)
        doc += note + "\n\n";
    // Stays true when no row has a goal, so the closing sentence appears then too.
    bool all_met = true;
    for (const bench_row& row : rows) {
        if (row.goal > 0 && row.ratio > row.goal) {
            all_met = false;
            doc += "- **" + row.what + "**: " + format("%.2f", row.ratio) + " against a goal of " +
                   format("%.2f", row.goal) + ", " + verdict_of(row) + ". " + row.why_missed + "\n";
        }
    }
    if (all_met)
        doc += "Every goal is met in this run.\n";
    return doc;
}
