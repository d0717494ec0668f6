// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/device_report.h"

#include "n64/byte_order.h"
#include "n64/rom_header.h"
#include "sim/device_store.h"
#include "sim/fault_script.h"
#include "sim/transfer_checksum.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace {

constexpr size_t log_lines_shown = 5;

// Content counts as blank when every byte is 0, which also holds for an empty file: all_of is true
// when there is nothing to test. The CRC comes from zlib, whose starting value is 0.
std::string digest(const std::vector<uint8_t>& content) {
    char text[96];
    std::snprintf(
        text, sizeof text, "%zu bytes, %ssum 0x%03X, CRC-32 0x%08X", content.size(),
        std::all_of(content.begin(), content.end(), [](uint8_t b) { return b == 0; }) ? "blank, "
                                                                                      : "",
        transfer_checksum(content),
        static_cast<unsigned>(::crc32(0L, content.data(), static_cast<uInt>(content.size()))));
    return text;
}

// The title of an image in whichever order the device holds it.
std::string internal_name(std::vector<uint8_t> content) {
    // The order has to be found before anything is swapped, since it is read from the image's
    // first bytes. Content too short for a header gives an empty name, the same as an unknown
    // order.
    auto order = n64_image_order(content);
    if (!order || content.size() < n64_header::size)
        return {};
    // Only the header is needed for the title, so the caller's copy is cut down before the swap
    // rather than swapping the whole image.
    content.resize(n64_header::size);
    n64_swap_to_native(*order, content);
    return n64_title(content);
}

// Writes one line for a memory. An absent or unreadable file is told in that line and does not
// fail the report.
void report_memory(const device_store& store, const std::string& label, const std::string& file,
                   bool with_name, std::ostream& out) {
    out << label << ":";
    // Pads so that the values start in column 12, in line with the faults: "ROM:" gets 8 spaces
    // and "cartridge:" gets 2. A label of 11 characters or more still gets one space.
    out << std::string(label.size() < 11 ? 11 - label.size() : 1, ' ');
    std::vector<uint8_t> content;
    std::string why;
    if (!store.holds(file)) {
        out << "none (" << file << " absent)\n";
        return;
    }
    if (!store.load(file, content, why)) {
        out << "unreadable: " << why << "\n";
        return;
    }
    out << digest(content);
    if (with_name) {
        std::string name = internal_name(content);
        out << (name.empty() ? ", no N64 header" : ", \"" + name + "\"");
    }
    out << "\n";
}

// A missing faults file is fine and gives true. One that cannot be read or parsed gives false with
// error set, and its line is written to out as well, so the report shows the problem in its place.
bool report_faults(const device_store& store, std::ostream& out, std::string& error) {
    std::vector<uint8_t> text;
    std::string why;
    if (!store.holds(device_file::faults)) {
        out << "faults:     none (no faults file)\n";
        return true;
    }
    if (!store.load(device_file::faults, text, why)) {
        out << "faults:     unreadable: " << why << "\n";
        error = why;
        return false;
    }
    fault_script script;
    std::string problem;
    if (!parse_fault_script(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), script,
            problem)) {
        out << "faults:     unusable, " << problem << "\n";
        error = store.path(device_file::faults) + " " + problem + ": the device will not open";
        return false;
    }
    if (script.directives.empty())
        out << "faults:     none\n";
    // The first directive stands beside the label; later ones are indented by the label's 12
    // characters.
    for (size_t i = 0; i < script.directives.size(); ++i)
        out << (i ? "            " : "faults:     ") << script.directives[i] << "\n";
    return true;
}

// A log that is absent, unreadable or of zero length is reported alike as empty.
void report_log(const device_store& store, std::ostream& out) {
    std::vector<uint8_t> text;
    std::string why;
    if (!store.load(device_file::log, text, why) || text.empty()) {
        out << "device.log: empty\n";
        return;
    }
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    // A last line that lacks its newline still counts as a line.
    if (!line.empty())
        lines.push_back(line);
    // With 7 lines first is 2, so the third to the seventh are shown as "last 5 of 7"; with 3
    // lines first is 0 and all are shown. The test keeps the unsigned subtraction from wrapping.
    size_t first = lines.size() > log_lines_shown ? lines.size() - log_lines_shown : 0;
    out << "device.log (last " << lines.size() - first << " of " << lines.size() << " lines):\n";
    for (size_t i = first; i < lines.size(); ++i)
        out << "  " << lines[i] << "\n";
}

} // namespace

bool report_device(const std::string& dir, std::ostream& out, std::string& error) {
    struct stat info;
    bool missing = ::stat(dir.c_str(), &info) != 0;
    // A path that does not exist, or that runs through a plain file, gets the "not a device
    // folder" message below; other failures keep the system's reason.
    if (missing && errno != ENOENT && errno != ENOTDIR) {
        error = "cannot open " + dir + ": " + std::strerror(errno);
        return false;
    }
    if (missing || !S_ISDIR(info.st_mode)) {
        error = dir + " is not a device folder";
        return false;
    }
    device_store store;
    if (!store.open(dir, error))
        return false;
    // A folder with none of the device's names is refused here, rather than reported as a device
    // whose memories are all absent.
    if (!store.holds_a_device()) {
        error = device_store::no_device_in(dir);
        return false;
    }
    out << "CD64 in " << dir << "\n";
    report_memory(store, "cartridge", device_file::cartridge, true, out);
    report_memory(store, "ROM", device_file::rom, true, out);
    for (unsigned pak = 1; pak <= 4; ++pak)
        report_memory(store, "mempak " + std::to_string(pak), device_file::mempak(pak), false, out);
    report_memory(store, "EEPROM", device_file::eeprom, false, out);
    report_memory(store, "SRAM", device_file::sram, false, out);
    report_memory(store, "flash", device_file::flash, false, out);
    report_memory(store, "bootemu", device_file::bootemu, false, out);
    // The result is held back until the log is written, so a bad faults file does not cut the
    // report short.
    bool faults_usable = report_faults(store, out, error);
    report_log(store, out);
    return faults_usable;
}
