// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogue/progress.h"

#include <cstdio>

#include "dialogue/terminal_fit.h"
#include "job/job_state.h"
#include "platform/monotonic_clock.h"
#include "platform/signal_cleanup.h"
#include "platform/standard_output.h"

namespace {

struct terminal_progress_state {
    uint64_t started_ms; // when the byte at index 0 had gone
    int widest;          // characters of the longest line shown so far
    bool standing;       // shown and not yet ended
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

// A signal ends the run while the line stands: the line is ended, and the
// next one says what stopped. A save's temporary is gone by then (its row of
// the cleanup table comes first), so no file was written; only a device or
// FIFO, which the download writes directly, has had the bytes so far.
void end_line_at_signal() {
    const char* name = job.data_file_name ? job.data_file_name : "";
    if (job.command_code != CMD_DUMP_CART) {
        write_standard_output_now("\nStopped sending ");
        write_standard_output_now(name);
        write_standard_output_now(" to the CD64: no file was written.\n");
        return;
    }
    write_standard_output_now("\nStopped dumping the cartridge to ");
    write_standard_output_now(name);
    write_standard_output_now(job.save.target.kind == SAVE_TARGET_DIRECT
                                  ? ": the bytes so far went to it as they came.\n"
                                  : ": no file was written.\n");
}

void show_terminal_line(int percent, int64_t done, const char* ending) {
    uint64_t now = monotonic_milliseconds();
    if (done == 0) {
        terminal_line = {.started_ms = now, .widest = 0, .standing = true};
        set_signal_cleanup(CLEANUP_PROGRESS_LINE, end_line_at_signal);
    }
    int64_t total = job.data_length;
    bool last = *ending == '\n';
    char rate[32] = "-- B/s";
    char time[32] = "--:--";
    uint64_t elapsed_ms = now - terminal_line.started_ms;
    if (done > 0 && elapsed_ms > 0) {
        double bytes_per_second =
            static_cast<double>(done) * 1000.0 / static_cast<double>(elapsed_ms);
        format_rate(rate, sizeof rate, bytes_per_second);
        format_duration(
            time, sizeof time,
            static_cast<uint64_t>(static_cast<double>(total - done) / bytes_per_second + 0.5));
    }
    if (last)
        format_duration(time, sizeof time, (elapsed_ms + 500) / 1000);

    char fields[PROGRESS_FIELD_COUNT][64];
    std::snprintf(fields[0], sizeof fields[0], "%02d%%", percent);
    if (last)
        std::snprintf(fields[1], sizeof fields[1], "%lld bytes", static_cast<long long>(total));
    else
        std::snprintf(fields[1], sizeof fields[1], "%lld of %lld bytes",
                      static_cast<long long>(done), static_cast<long long>(total));
    std::snprintf(fields[2], sizeof fields[2], "%s", rate);
    std::snprintf(fields[3], sizeof fields[3], last ? "in %s" : "%s left", time);
    const char* parts[PROGRESS_FIELD_COUNT] = {fields[0], fields[1], fields[2], fields[3]};

    char line[PROGRESS_LINE_SIZE];
    int limit = progress_line_limit(standard_output_columns());
    int width = join_progress_fields(line, parts, limit);
    if (width > terminal_line.widest)
        terminal_line.widest = width;
    // The padding that covers a longer line before it stays within the
    // width too: a window made narrower keeps the line from wrapping.
    int padded = terminal_line.widest < limit ? terminal_line.widest : limit;
    std::printf("%-*s%s", padded, line, ending);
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
    terminal_line.standing = false;
    set_signal_cleanup(CLEANUP_PROGRESS_LINE, nullptr);
}

void end_progress_line() {
    if (!terminal_line.standing)
        return;
    std::printf("\n");
    terminal_line.standing = false;
    set_signal_cleanup(CLEANUP_PROGRESS_LINE, nullptr);
}
