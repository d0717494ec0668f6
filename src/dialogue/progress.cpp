#include "dialogue/progress.h"

#include <cstdio>

#include "job/job_state.h"
#include "platform/monotonic_clock.h"
#include "platform/standard_output.h"

namespace {

struct terminal_progress_state {
    uint64_t started_ms; // when the byte at index 0 had gone
    int widest;          // characters of the longest line shown so far
};

terminal_progress_state terminal_line;

// "1.5 MiB/s", "62.3 KiB/s", "812 B/s"
void format_rate(char* into, size_t size, double bytes_per_second) {
    if (bytes_per_second >= 1024.0 * 1024.0)
        std::snprintf(into, size, "%.1f MiB/s", bytes_per_second / (1024.0 * 1024.0));
    else if (bytes_per_second >= 1024.0)
        std::snprintf(into, size, "%.1f KiB/s", bytes_per_second / 1024.0);
    else
        std::snprintf(into, size, "%.0f B/s", bytes_per_second);
}

// "m:ss", or "h:mm:ss" from an hour on.
void format_duration(char* into, size_t size, uint64_t seconds) {
    if (seconds >= 3600)
        std::snprintf(into, size, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
    else
        std::snprintf(into, size, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
}

void show_terminal_line(int percent, int64_t done, const char* ending) {
    uint64_t now = monotonic_milliseconds();
    if (done == 0)
        terminal_line = {.started_ms = now, .widest = 0};
    int64_t total = job.data_length;
    char rate[32] = "-- B/s";
    char left[32] = "--:--";
    uint64_t elapsed_ms = now - terminal_line.started_ms;
    if (done > 0 && elapsed_ms > 0) {
        double bytes_per_second =
            static_cast<double>(done) * 1000.0 / static_cast<double>(elapsed_ms);
        format_rate(rate, sizeof rate, bytes_per_second);
        format_duration(
            left, sizeof left,
            static_cast<uint64_t>(static_cast<double>(total - done) / bytes_per_second + 0.5));
    }
    char line[160];
    int width =
        std::snprintf(line, sizeof line, "%02d%%  %lld of %lld bytes  %s  %s left", percent,
                      static_cast<long long>(done), static_cast<long long>(total), rate, left);
    if (width > terminal_line.widest)
        terminal_line.widest = width;
    std::printf("%-*s%s", terminal_line.widest, line, ending);
}

} // namespace

void show_progress(int32_t index) {
    if (job.events && job.events->progress)
        job.events->progress(job.events->context, index, job.data_length);
    double fraction = static_cast<double>(index) / job.data_length;
    int percent = static_cast<int>(fraction * 100);
    if (standard_output_is_terminal())
        show_terminal_line(percent, index, "\r");
    else
        std::printf("%02d%%\r", percent);
    std::fflush(stdout);
}

void finish_progress() {
    // A transfer of no bytes showed no line to finish.
    if (!standard_output_is_terminal() || job.data_length <= 0)
        return;
    show_terminal_line(100, job.data_length, "\n");
    std::fflush(stdout);
}
