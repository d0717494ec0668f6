// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-sim: makes, serves and shows a simulated CD64 kept in a folder.

#include "sim/device_report.h"
#include "sim/port_server.h"
#include "sim/sample_cartridge.h"
#include "sim/sim_device.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* usage_text =
    "usage: cd64-sim init DIR [--cart-bytes N | --cart FILE] [--force]\n"
    "                                            make a device with a sample cartridge, or with\n"
    "                                            the image FILE (any byte order) as cartridge;\n"
    "                                            --force: also in a folder holding other files\n"
    "       cd64-sim serve DIR PATH [--once] [--idle-seconds N] [--mode MODE]\n"
    "                                            serve its ports on the socket PATH, for\n"
    "                                            your user alone unless MODE (octal, as\n"
    "                                            0660) lets others in\n"
    "       cd64-sim show DIR                    tell what the device holds\n";

// What is wrong with the command line, then the usage.
int usage(const std::string& wrong) {
    std::cerr << "cd64-sim: " << wrong << "\n" << usage_text;
    return 1;
}

std::string quoted(const std::string& word) {
    return "'" + word + "'";
}

// An option of a subcommand that is not one, or lacks its value.
int bad_option(const std::string& command, const std::vector<std::string>& args, size_t at,
               std::initializer_list<const char*> taking_values) {
    // A listed option gets here only as the last word, because the caller's own branches take it
    // when a value follows. For "init DIR --cart" at is 2 and the size 3, so the value is missing.
    for (const char* option : taking_values)
        if (args[at] == option && at + 1 >= args.size())
            return usage(args[at] + " needs a value after it");
    return usage(command + " takes no " + quoted(args[at]));
}

int fail(const std::string& message) {
    std::cerr << "cd64-sim: " << message << "\n";
    return 1;
}

// --help and --version answer only as the whole command line (or init's
// own --help); asked for, the answer goes to standard output, and a
// failure to write it is no success.
int answer(const char* text) {
    // Cleared so that an error number left by an earlier call is not reported as the cause.
    errno = 0;
    std::cout << text;
    // The text may still sit in the buffer; the flush makes a failure such as a full disk show in
    // the stream's state before it is tested.
    std::cout.flush();
    if (std::cout)
        return 0;
    // Saved before fail writes to standard error, which may change errno. It can be 0 although the
    // stream failed, and the message then names no cause.
    int why = errno;
    return fail("cannot write to standard output" +
                (why ? std::string(": ") + std::strerror(why) : std::string()));
}

int init(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[1] == "--help")
        return answer(usage_text);
    if (args.size() < 2)
        return usage("init needs the folder to make the device in (DIR)");
    // Keeps "init --force DIR" from making a folder called "--force". Only the start of the word
    // is tested, so "./--force" still names such a folder.
    if (args[1].rfind("--", 0) == 0)
        return usage("init takes the folder DIR first, before " + quoted(args[1]));
    const std::string& dir = args[1];
    std::optional<size_t> bytes;
    std::optional<std::string> cart;
    bool force = false;
    for (size_t at = 2; at < args.size(); ++at) {
        if (args[at] == "--force") {
            force = true;
        } else if (args[at] == "--cart-bytes" && at + 1 < args.size() && !bytes && !cart) {
            const std::string& text = args[++at];
            size_t value = 0;
            auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
            // from_chars stops at the first character that is no digit, so "12k" leaves end before
            // the k and is refused. An empty text, a sign or a number too large for size_t shows
            // up in status.
            if (status != std::errc() || end != text.data() + text.size())
                return fail("--cart-bytes takes a number of bytes, not '" + text + "'");
            bytes = value;
        } else if (args[at] == "--cart" && at + 1 < args.size() && !bytes && !cart) {
            cart = args[++at];
        } else if ((args[at] == "--cart" || args[at] == "--cart-bytes") && at + 1 < args.size()) {
            // The two branches above need both bytes and cart unset, so a second cartridge option
            // lands here, as in "--cart-bytes 4096 --cart FILE". This test has to come before
            // bad_option, which would say that init takes no such option.
            return usage("one cartridge at most: --cart-bytes or --cart, once");
        } else {
            return bad_option("init", args, at, {"--cart", "--cart-bytes"});
        }
    }
    std::string error;
    // With --force the folder is not examined at all. error is filled by whichever call fails and
    // then becomes the message.
    if (!force && !sim_device_folder_free(dir, error))
        return fail(error);
    sim_cartridge_description cartridge;
    // cartridge is handed only to the call that takes an image file, so the summary below reads it
    // only when cart is set.
    bool made = cart ? sim_device_init_with_cartridge(dir, *cart, cartridge, error)
                     : sim_device_init(dir, bytes.value_or(sample_cartridge_default_bytes), error);
    if (!made)
        return fail(error);
    std::cout << "made a CD64 in " << dir << ":\n";
    if (cart)
        std::cout << "  cartridge.bin   " << *cart << " (" << cartridge.order_name << "), "
                  << cartridge.bytes << " bytes, stored in native order\n";
    else
        std::cout << "  cartridge.bin   sample cartridge \"" << sample_cartridge_name << "\", "
                  << bytes.value_or(sample_cartridge_default_bytes) << " bytes\n";
    std::cout << "  mempak1.bin .. mempak4.bin, eeprom.bin, sram.bin, flash.bin   blank saves\n"
              << "  device.log      empty\n"
              << "  faults          every directive explained, none in force\n"
              << "  no ROM loaded (rom.bin absent), no bootemu (bootemu.bin absent)\n";
    return 0;
}

bool parse_count(const std::string& text, unsigned& value) {
    // The whole text has to be digits. On "5x" the function returns false although value has
    // already become 5, so callers must not use value after a failure.
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && end == text.data() + text.size();
}

// Permission bits in octal that keep the server's own user in.
bool parse_mode(const std::string& text, unsigned& mode) {
    // In base 8 a leading zero is just another digit: "660" and "0660" both give 6 * 64 + 6 * 8 =
    // 432. An 8 or 9 ends the number and so makes the text invalid.
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), mode, 8);
    // The upper limit keeps out bits above the nine permission bits, and the mask demands both
    // read and write for the owner: 0660 passes, while 0060 and 0444 do not.
    return status == std::errc() && end == text.data() + text.size() && mode <= 0777 &&
           (mode & 0600) == 0600;
}

int serve(const std::vector<std::string>& args) {
    if (args.size() < 3)
        return usage("serve needs the device's folder DIR and the socket's PATH");
    serve_options options;
    // args[0] is the word serve itself and the next two are DIR and PATH, so options start at 3.
    for (size_t at = 3; at < args.size(); ++at) {
        if (args[at] == "--once") {
            options.once = true;
        } else if (args[at] == "--idle-seconds" && at + 1 < args.size()) {
            // The increment moves at to the value, which is why the message below can quote
            // args[at]. Parsing comes first in the condition, since the test for 0 reads what it
            // stored.
            if (!parse_count(args[++at], options.idle_seconds) || options.idle_seconds == 0)
                return fail("--idle-seconds takes a whole number of seconds above 0, not '" +
                            args[at] + "'");
        } else if (args[at] == "--mode" && at + 1 < args.size()) {
            if (!parse_mode(args[++at], options.socket_mode))
                return fail("--mode takes the socket's permissions in octal, from 0600 to 0777 "
                            "(as 0660), not '" +
                            args[at] + "'");
        } else {
            return bad_option("serve", args, at, {"--idle-seconds", "--mode"});
        }
    }
    // The result of serve_ports becomes the exit status of the program.
    return serve_ports(args[1], args[2], options, std::cerr);
}

int show(const std::vector<std::string>& args) {
    if (args.size() < 2)
        return usage("show needs the device's folder DIR");
    if (args.size() > 2)
        return usage("show takes no " + quoted(args[2]));
    std::string error;
    if (!report_device(args[1], std::cout, error)) {
        // A report can fail after part of it has been written; that part goes out ahead of the
        // error message.
        std::cout.flush();
        return fail(error);
    }
    return 0;
}

int run(const std::vector<std::string>& args) {
    if (args.empty())
        return usage("a command is needed: init, serve or show");
    if (args.size() == 1 && args[0] == "--help")
        return answer(usage_text);
    // CD64_VERSION has to expand to a string literal, because it is joined with its neighbours at
    // compile time.
    if (args.size() == 1 && args[0] == "--version")
        return answer("cd64-sim " CD64_VERSION
                      " (simulated CD64, Comms Link card and parallel port)\n");
    if (args[0] == "init")
        return init(args);
    if (args[0] == "serve")
        return serve(args);
    if (args[0] == "show")
        return show(args);
    // The lone forms were answered above, so these words get here only with something after them,
    // as in "--help init".
    if (args[0] == "--help" || args[0] == "--version")
        return usage(args[0] + " stands alone on the command line");
    return usage("there is no command " + quoted(args[0]) +
                 "; the commands are init, serve and "
                 "show");
}

} // namespace

int main(int argc, char** argv) {
    try {
        // The program's own name is left out, so args[0] is the command and args is empty when
        // nothing was typed.
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& failure) {
        // Anything thrown below that derives from std::exception ends as one line on standard
        // error and status 1.
        return fail(failure.what());
    }
}
