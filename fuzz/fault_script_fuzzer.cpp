// SPDX-License-Identifier: GPL-3.0-or-later
// The faults file of a device folder, as any text. Properties: the parser
// never crashes; a refusal names a line of the text; an accepted file's
// directives, written back one a line as the parser keeps them, read as the
// same script again.

#include <string>
#include <string_view>
#include <tuple>

#include "fuzz_scratch.h"
#include "sim/fault_script.h"

namespace {

// Each input is parsed once by parse_fault_script. A refusal is held against line_count and ends
// the case; an accepted script is rebuilt from its directives, parsed again and compared through
// fields, whose tuple of references needs both scripts alive. Start-up puts the built-in example
// through the same parser, and it must yield no directive. A failed check ends in property_broken,
// which aborts.
auto fields(const fault_script& s) {
    return std::tie(s.busy_reads, s.status_noise, s.stop_after, s.handshake_answers, s.refuse,
                    s.download_checksum_add, s.slow_reject.length, s.slow_reject.bytes,
                    s.slow_reject.checksum_high, s.slow_reject.checksum_low, s.rom_checksum_add,
                    s.rom_status1, s.rom_status2, s.transcript, s.port_base, s.no_echo, s.ecr,
                    s.handshake_first, s.download_lead, s.length_trailer, s.rom_lead, s.directives);
}

size_t line_count(std::string_view text) {
    // Counting from one gives empty text one line and "a\n" two, so a refusal may name the empty
    // line after a final newline.
    size_t lines = 1;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fault_script example;
    std::string error;
    if (!parse_fault_script(example_fault_script(), example, error) || !example.directives.empty())
        property_broken("fault script", "the example file cd64-sim init writes is not all "
                                        "comments: " +
                                            error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    fault_script script;
    std::string error;
    if (!parse_fault_script(text, script, error)) {
        size_t number = 0;
        if (error.rfind("line ", 0) != 0 || error.find(": ") == std::string::npos ||
            (number = std::stoul(error.substr(5))) < 1 || number > line_count(text))
            property_broken("fault script", "a refusal that names no line of the text: " + error);
        return 0;
    }
    std::string written;
    for (const std::string& directive : script.directives)
        written += directive + "\n";
    fault_script again;
    if (!parse_fault_script(written, again, error))
        property_broken("fault script", "the directives kept, written back, are refused: " + error +
                                            "\n" + written);
    // The directives are among the fields, so their text and order must survive as well as the
    // values read from them.
    if (fields(again) != fields(script))
        property_broken("fault script", "the directives kept, written back, read as another "
                                        "script:\n" +
                                            written);
    return 0;
}
