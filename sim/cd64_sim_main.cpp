// cd64-sim: makes, serves and shows a simulated CD64 kept in a folder.

#include "sim/device_report.h"
#include "sim/port_server.h"
#include "sim/sample_cartridge.h"
#include "sim/sim_device.h"

#include <charconv>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* usage_text =
    "usage: cd64-sim init DIR [--cart-bytes N]   make a device with a sample cartridge\n"
    "       cd64-sim serve DIR PATH [--once] [--idle-seconds N]\n"
    "                                            serve its ports on the socket PATH\n"
    "       cd64-sim show DIR                    tell what the device holds\n";

int usage() {
    std::cerr << usage_text;
    return 1;
}

int fail(const std::string& message) {
    std::cerr << "cd64-sim: " << message << "\n";
    return 1;
}

int init(const std::vector<std::string>& args) {
    size_t bytes = sample_cartridge_default_bytes;
    if (args.size() == 4 && args[2] == "--cart-bytes") {
        const std::string& text = args[3];
        auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), bytes);
        if (status != std::errc() || end != text.data() + text.size())
            return fail("--cart-bytes takes a number of bytes, not '" + text + "'");
    } else if (args.size() != 2) {
        return usage();
    }
    const std::string& dir = args[1];
    std::string error;
    if (!sim_device_init(dir, bytes, error))
        return fail(error);
    std::cout << "made a CD64 in " << dir << ":\n"
              << "  cartridge.bin   sample cartridge \"" << sample_cartridge_name << "\", " << bytes
              << " bytes\n"
              << "  mempak1.bin .. mempak4.bin, eeprom.bin, sram.bin, flash.bin   blank saves\n"
              << "  device.log      empty\n"
              << "  faults          every directive explained, none in force\n"
              << "  no ROM loaded (rom.bin absent), no bootemu (bootemu.bin absent)\n";
    return 0;
}

bool parse_count(const std::string& text, unsigned& value) {
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && end == text.data() + text.size();
}

int serve(const std::vector<std::string>& args) {
    if (args.size() < 3)
        return usage();
    bool once = false;
    unsigned idle_seconds = default_idle_seconds;
    for (size_t at = 3; at < args.size(); ++at) {
        if (args[at] == "--once") {
            once = true;
        } else if (args[at] == "--idle-seconds" && at + 1 < args.size()) {
            if (!parse_count(args[++at], idle_seconds) || idle_seconds == 0)
                return fail("--idle-seconds takes a whole number of seconds above 0, not '" +
                            args[at] + "'");
        } else {
            return usage();
        }
    }
    return serve_ports(args[1], args[2], once, idle_seconds, std::cerr);
}

int show(const std::vector<std::string>& args) {
    if (args.size() != 2)
        return usage();
    std::string error;
    if (!report_device(args[1], std::cout, error)) {
        std::cout.flush();
        return fail(error);
    }
    return 0;
}

// --help and --version answer only as the whole command line; asked for,
// the answer goes to standard output, and a failure to write it is no success.
int answer(const char* text) {
    std::cout << text;
    std::cout.flush();
    return std::cout ? 0 : 1;
}

int run(const std::vector<std::string>& args) {
    if (args.empty())
        return usage();
    if (args.size() == 1 && args[0] == "--help")
        return answer(usage_text);
    if (args.size() == 1 && args[0] == "--version")
        return answer("cd64-sim " CD64_VERSION
                      " (simulated CD64, Comms Link card and parallel port)\n");
    if (args[0] == "init")
        return init(args);
    if (args[0] == "serve")
        return serve(args);
    if (args[0] == "show")
        return show(args);
    return usage();
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& failure) {
        return fail(failure.what());
    }
}
