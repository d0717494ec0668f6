// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the benchmarks of one run found, and the table made of it: every
// figure a ratio against a baseline measured in the same run.

#include <map>
#include <string>
#include <vector>

// One benchmark as Google Benchmark reported it: seconds per iteration (the
// manual time where the benchmark keeps its own) and its counters.
struct bench_result {
    double seconds = 0;
    std::map<std::string, double> counters;
};

// Every benchmark of the run by its name; filled by the reporter.
extern std::map<std::string, bench_result> bench_results;

// The result of the named benchmark. One that did not run (a filter left it
// out, or it failed) reads as zeros and is added to missing_results.
const bench_result& result_of(const std::string& name);
extern std::vector<std::string> missing_results;

// A counter of the result; 0 when it has none.
double counter_of(const bench_result& result, const std::string& name);

struct bench_row {
    std::string what = {};
    std::string measured = {};
    std::string baseline = {};
    double ratio = 0;
    double goal = 0;             // the highest ratio the goal allows; 0: no goal
    std::string why_missed = {}; // the reading's explanation when the ratio is above the goal
};

// Whether every row with a goal meets it.
bool every_goal_met(const std::vector<bench_row>& rows);

// The table and its reading, as Markdown.
std::string performance_doc(const std::vector<bench_row>& rows, const std::string& machine,
                            const std::vector<std::string>& notes);
