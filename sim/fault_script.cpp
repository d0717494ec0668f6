// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/fault_script.h"

#include <charconv>
#include <cstdint>

namespace {

// Turns the text of a faults file into a fault_script, and writes the example file that explains
// each directive. parse_fault_script cuts the text into lines and words, looks the first word up
// in the directives table and calls that entry's apply function, which reads its values through a
// directive_line and fills in the script. The first problem ends the parse with its line number.
// example_fault_script walks the same table, so a new entry there is both parsed and documented.
// take_slow_rejection is used later, while a transfer runs, to count scripted rejections down.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t')
            ++end;
        if (end > at)
            words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// Counts and offsets: decimal, or hexadecimal after "0x".
std::optional<uint64_t> parse_number(std::string_view word, uint64_t largest) {
    // A leading zero alone does not change the base: "010" is ten. A bare "0x" is too short for
    // the prefix test, so it is read as decimal, stops at the x and is refused below.
    int base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    }
    uint64_t value = 0;
    auto [end, status] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    // from_chars stops quietly at the first character that is no digit, so the end has to be
    // compared too: "12ab" would otherwise pass as 12. It takes no sign for an unsigned type, so
    // "-1" fails, and a number beyond 64 bits comes back as an error status.
    if (status != std::errc() || end != word.data() + word.size() || value > largest)
        return std::nullopt;
    return value;
}

// Byte values as they appear on the wire: hexadecimal, "0x" optional.
std::optional<uint8_t> parse_wire_byte(std::string_view word) {
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
        word.remove_prefix(2);
    // The length is judged after the prefix is gone: "0x5" and "5" both give 05, while "123" is
    // refused here. Two digits at most also mean the value fits the cast to uint8_t below.
    if (word.empty() || word.size() > 2)
        return std::nullopt;
    unsigned value = 0;
    auto [end, status] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
    if (status != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return static_cast<uint8_t>(value);
}

// A word of the file between single quotes, as messages show it.
std::string quoted(std::string_view word) {
    std::string text(1, '\'');
    text.append(word);
    text.push_back('\'');
    return text;
}

// The limit for values stored in a uint32_t, so that the cast in directive_line::number loses
// nothing.
constexpr uint64_t u32_max = 0xFFFFFFFFu;

// One line of the file being applied: its words, and what is wrong with it.
class directive_line {
  public:
    // Both arguments are kept as references, so the words and the error string must outlive this
    // object. The parser makes all three anew for each line.
    directive_line(const std::vector<std::string_view>& words, std::string& error)
        : words_(words), error_(error) {}

    // The directive's name is word 0 and its values start at 1. There must be at least one word,
    // or the subtraction wraps around; the parser skips blank lines before it makes a
    // directive_line.
    size_t values() const { return words_.size() - 1; }
    std::string_view word(size_t at) const { return words_[at]; }
    std::string& error() { return error_; }

    // Has to succeed before a value is read by position, since word, number and wire_byte index
    // the words unchecked. "busy 1 2" fails with "busy takes 1 value, found 2".
    bool expect_values(size_t count) {
        if (values() == count)
            return true;
        error_ = std::string(words_[0]) + " takes " + std::to_string(count) +
                 (count == 1 ? " value" : " values") + ", found " + std::to_string(values());
        return false;
    }

    // The cast is checked only against largest, so a caller must pass a limit that T can hold. On
    // failure out keeps what it had.
    template <typename T> bool number(size_t at, uint64_t largest, T& out) {
        auto value = parse_number(words_[at], largest);
        if (!value) {
            error_ = quoted(words_[at]) + " is not a number from 0 to " + std::to_string(largest);
            return false;
        }
        out = static_cast<T>(*value);
        return true;
    }

    bool wire_byte(size_t at, uint8_t& out) {
        auto value = parse_wire_byte(words_[at]);
        if (!value) {
            error_ = quoted(words_[at]) + " is not a hexadecimal byte (00 to FF)";
            return false;
        }
        out = *value;
        return true;
    }

    // The whole directive is one number or one byte after its name.
    template <typename T> bool one_number(uint64_t largest, T& out) {
        // The count is tested first, and && keeps number from touching word 1 when the line has
        // none.
        return expect_values(1) && number(1, largest, out);
    }
    bool one_byte(uint8_t& out) { return expect_values(1) && wire_byte(1, out); }
    // For settings where "not given" differs from every byte value: the optional is filled only
    // once the byte has parsed, so 00 is a setting of its own.
    bool one_byte(std::optional<uint8_t>& out) {
        uint8_t value = 0;
        if (!one_byte(value))
            return false;
        out = value;
        return true;
    }
    // The flag is set even when values follow it, but then the false return carries an error and
    // the whole parse fails.
    bool flag(bool& out) {
        out = true;
        return expect_values(0);
    }

  private:
    const std::vector<std::string_view>& words_;
    std::string& error_;
};

bool apply_port(directive_line& line, fault_script& script) {
    uint16_t base = 0;
    if (!line.one_number(0xFFFF, base))
        return false;
    // The value is compared as a number, so "port 784" is as good as "port 0x310". Without the
    // prefix, "port 310" is decimal 310 and is refused.
    if (base != 0x300 && base != 0x310 && base != 0x320 && base != 0x330) {
        line.error() = "port must be 0x300, 0x310, 0x320 or 0x330";
        return false;
    }
    script.port_base = base;
    return true;
}

bool apply_stop_after(directive_line& line, fault_script& script) {
    uint64_t count = 0;
    // Each 64-bit count is allowed, and 0 is not the same as leaving the directive out, which
    // leaves the optional empty.
    if (!line.one_number(UINT64_MAX, count))
        return false;
    script.stop_after = count;
    return true;
}

bool apply_handshake_answers(directive_line& line, fault_script& script) {
    if (line.values() == 0) {
        line.error() = "handshake-answers needs at least one byte";
        return false;
    }
    // Runs up to and including values(), because word 0 is the name. Answers are added as they are
    // read, so a bad byte leaves the earlier ones in a script whose parse has failed.
    for (size_t at = 1; at <= line.values(); ++at) {
        uint8_t answer = 0;
        if (!line.wire_byte(at, answer))
            return false;
        script.handshake_answers.push_back(answer);
    }
    return true;
}

bool apply_slow_reject(directive_line& line, fault_script& script) {
    if (line.values() == 0) {
        line.error() = "slow-reject needs what to reject: length, byte INDEX, checksum-high or "
                       "checksum-low";
        return false;
    }
    std::string_view what = line.word(1);
    if (what == "byte") {
        uint32_t index = 0, count = 0;
        // Words are "slow-reject byte INDEX COUNT", so "byte" itself counts as a value and three
        // are expected.
        if (!line.expect_values(3) || !line.number(2, u32_max, index) ||
            !line.number(3, u32_max, count))
            return false;
        // The map compares indexes as numbers, so "byte 10 3" and "byte 0xA 1" clash here. The
        // parser's own check for repeats works on words and leaves this form to the map.
        if (!script.slow_reject.bytes.emplace(index, count).second) {
            line.error() = "slow-reject byte " + std::to_string(index) + " is given twice";
            return false;
        }
        return true;
    }
    // The remaining forms differ only in the counter they set, so the word picks a pointer into
    // the script, and null stands for an unknown word.
    uint32_t* count = what == "length"          ? &script.slow_reject.length
                      : what == "checksum-high" ? &script.slow_reject.checksum_high
                      : what == "checksum-low"  ? &script.slow_reject.checksum_low
                                                : nullptr;
    if (!count) {
        line.error() = "slow-reject of " + quoted(what) +
                       ": expected length, byte, checksum-high or checksum-low";
        return false;
    }
    // Two values: the word just matched and its count. "slow-reject length 2" stores 2 through the
    // pointer.
    return line.expect_values(2) && line.number(2, u32_max, *count);
}

// COUNT [READS]: how many bytes read wrong, and for how many reads.
bool apply_wrong_reads(directive_line& line, std::optional<wrong_reads>& out) {
    if (line.values() != 1 && line.values() != 2) {
        line.error() = std::string(line.word(0)) + " takes 1 or 2 values (BYTES [READS]), found " +
                       std::to_string(line.values());
        return false;
    }
    // Filled in as a local and copied out at the end, so the script gets either a complete setting
    // or none.
    wrong_reads wrong;
    if (!line.number(1, u32_max, wrong.count))
        return false;
    if (wrong.count == 0) {
        line.error() = std::string(line.word(0)) + " needs at least 1 byte to read wrong";
        return false;
    }
    // Without the second number reads stays empty, which means no limit. "flaky-dump 3 2" gives
    // count 3 and reads 2.
    if (line.values() == 2) {
        uint32_t reads = 0;
        if (!line.number(2, u32_max, reads))
            return false;
        wrong.reads = reads;
    }
    out = wrong;
    return true;
}

bool apply_blank_save(directive_line& line, fault_script& script) {
    uint8_t value = 0;
    if (!line.one_byte(value))
        return false;
    if (value != 0x00 && value != 0xFF) {
        line.error() = "blank-save is 00 or FF, as a save memory reads blank";
        return false;
    }
    script.blank_save = value;
    return true;
}

// Decides only the section of the example file a directive is listed in. The parser does not look
// at it, so a directive for the card is accepted whichever link is in use.
enum class directive_links { both, card, parallel_port };

// One row of the table. The name is matched exactly, case included. An apply function that returns
// false must also set the line's error: the parser goes by the message, and would take a silent
// failure for a good line.
struct directive {
    const char* name;
    const char* example; // the line as the example file shows it
    const char* help;
    directive_links links;
    bool (*apply)(directive_line& line, fault_script& script);
};

// clang-format off
const directive directives[] = {
    {"busy", "busy 1", "status reads showing busy after each byte", directive_links::both,
     [](directive_line& l, fault_script& s) { return l.one_number(u32_max, s.busy_reads); }},
    {"status-noise", "status-noise", "the status bits the PC must not look at all set",
     directive_links::both,
     [](directive_line& l, fault_script& s) { return l.flag(s.status_noise); }},
    {"stop-after", "stop-after 100", "after 100 bytes the device stays busy forever",
     directive_links::both, apply_stop_after},
    {"transcript", "transcript", "write wire.log, a line for every byte that moves",
     directive_links::both,
     [](directive_line& l, fault_script& s) { return l.flag(s.transcript); }},
    {"handshake-answers", "handshake-answers 00 52 13",
     "the device's first handshake answers, whatever the PC sent", directive_links::both,
     apply_handshake_answers},
    {"refuse", "refuse", "turn down every command that asks for acceptance", directive_links::both,
     [](directive_line& l, fault_script& s) { return l.flag(s.refuse); }},
    {"download-checksum-add", "download-checksum-add 1",
     "add N (mod 65536) to the checksum sent to the PC", directive_links::both,
     [](directive_line& l, fault_script& s) {
         // The limit is the full range of the 16-bit field; the wrap to 65536 happens where the
         // checksum is made, not here.
         return l.one_number(0xFFFF, s.download_checksum_add);
     }},
    {"slow-reject", "slow-reject byte 10 3",
     "in slow mode, turn a value down N times: length N, byte INDEX N (may repeat), "
     "checksum-high N, checksum-low N",
     directive_links::both, apply_slow_reject},
    {"rom-checksum-add", "rom-checksum-add 1",
     "the device's ROM sum is N (0 to 4095) off: the card answers it, the parallel port's "
     "status bytes say 00 00",
     directive_links::both,
     [](directive_line& l, fault_script& s) { return l.one_number(0xFFF, s.rom_checksum_add); }},
    {"rom-status1", "rom-status1 00", "answer this after a ROM upload instead of 'O' (4F)",
     directive_links::both,
     [](directive_line& l, fault_script& s) { return l.one_byte(s.rom_status1); }},
    {"rom-status2", "rom-status2 00", "answer this after a ROM upload instead of 'K' (4B)",
     directive_links::both,
     [](directive_line& l, fault_script& s) { return l.one_byte(s.rom_status2); }},
    {"flaky-dump", "flaky-dump 3 2",
     "each cartridge dump reads 3 bytes wrong (a bit flipped), elsewhere each time: a dirty "
     "contact; with a second number, only that many dumps do",
     directive_links::both,
     [](directive_line& l, fault_script& s) { return apply_wrong_reads(l, s.flaky_dump); }},
    {"unstable-save", "unstable-save 1",
     "each save (EEPROM, SRAM, flash, mempak) reads N bytes wrong, elsewhere each time: a failing "
     "battery; with a second number, only that many reads do",
     directive_links::both,
     [](directive_line& l, fault_script& s) { return apply_wrong_reads(l, s.unstable_save); }},
    {"blank-save", "blank-save FF",
     "every save reads as all 00 or all FF (a dead battery); the memory's file stays as it is",
     directive_links::both, apply_blank_save},
    {"port", "port 0x310", "card base port: 0x300, 0x310, 0x320 or 0x330", directive_links::card,
     apply_port},
    {"no-echo", "no-echo", "answer send-and-read-back bytes with their complement",
     directive_links::card,
     [](directive_line& l, fault_script& s) { return l.flag(s.no_echo); }},
    {"ecr", "ecr 15", "what the extended control register reads before the PC sets its mode",
     directive_links::parallel_port,
     [](directive_line& l, fault_script& s) { return l.one_byte(s.ecr); }},
    {"handshake-first", "handshake-first 00", "the byte offered for the handshake's first 'B'",
     directive_links::parallel_port,
     [](directive_line& l, fault_script& s) { return l.one_byte(s.handshake_first); }},
    {"download-lead", "download-lead 00", "the byte offered before a download's length",
     directive_links::parallel_port,
     [](directive_line& l, fault_script& s) { return l.one_byte(s.download_lead); }},
    {"length-trailer", "length-trailer 00",
     "the byte offered after a normal-mode mempak or SRAM length", directive_links::parallel_port,
     [](directive_line& l, fault_script& s) { return l.one_byte(s.length_trailer); }},
    {"rom-lead", "rom-lead 00", "the byte offered before a ROM upload's status bytes",
     directive_links::parallel_port,
     [](directive_line& l, fault_script& s) { return l.one_byte(s.rom_lead); }},
    {"dropped-data-writes", "dropped-data-writes FF",
     "a strobe with no data write takes the byte the lines hold, FF at first (a port that "
     "passes on only changed writes)",
     directive_links::parallel_port,
     [](directive_line& l, fault_script& s) { return l.one_byte(s.dropped_data_writes); }},
    {"irq-enable-bit", "irq-enable-bit",
     "control bit 4, the port's interrupt enable (no cable line), may be set",
     directive_links::parallel_port,
     [](directive_line& l, fault_script& s) { return l.flag(s.irq_enable_bit); }},
};
// clang-format on

const directive* find_directive(std::string_view name) {
    // Returns a pointer into the constant table, valid for the whole run, or null for a name that
    // is not there.
    for (const directive& d : directives)
        if (name == d.name)
            return &d;
    return nullptr;
}

// A directive given twice would leave a reader of the file guessing which
// one holds; only slow-reject byte may repeat, once per index.
std::string directive_key(const std::vector<std::string_view>& words) {
    // "slow-reject length 2" gives the key "slow-reject length", so each kind of rejection may be
    // given once beside the others. Other directives are keyed by name alone, whatever their
    // values.
    std::string key(words[0]);
    if (words[0] == "slow-reject" && words.size() > 1)
        key += " " + std::string(words[1]);
    return key;
}

} // namespace

// Changes the counters it is given, so a caller hands in its own copy if the script is to stay
// whole for the next transfer. With "slow-reject byte 10 3", index 10 is turned down three times
// and then let through.
bool take_slow_rejection(slow_rejections& left, slow_value value, uint32_t index) {
    uint32_t* count = nullptr;
    switch (value) {
    case slow_value::length:
        count = &left.length;
        break;
    case slow_value::checksum_high:
        count = &left.checksum_high;
        break;
    case slow_value::checksum_low:
        count = &left.checksum_low;
        break;
    case slow_value::data_byte:
        // An index the script does not name leaves count null, which means no rejection. find is
        // used so that asking does not add an entry to the map.
        if (auto found = left.bytes.find(index); found != left.bytes.end())
            count = &found->second;
        break;
    }
    if (!count || *count == 0)
        return false;
    --*count;
    return true;
}

bool parse_fault_script(std::string_view text, fault_script& script, std::string& error) {
    // Starts from the defaults, so nothing from an earlier parse stays in force. After a failure
    // the script holds what was applied up to the bad line and should not be used.
    script = fault_script{};
    std::map<std::string, size_t> first_line;
    size_t line_number = 0;
    while (!text.empty()) {
        // Blank lines and comments are counted as well, so the number in a message matches what an
        // editor shows.
        ++line_number;
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The view shrinks by one line each time round. A last line without a newline takes all
        // that is left, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        line = line.substr(0, line.find('#'));
        // For files with CRLF line ends. When the line had a comment, the carriage return has
        // already gone with it.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        auto words = split_words(line);
        if (words.empty())
            continue;
        std::string problem;
        std::string key = directive_key(words);
        const directive* d = find_directive(words[0]);
        directive_line reader(words, problem);
        // The order matters: a repeat must be caught before apply, which would overwrite the first
        // value or, for handshake-answers, add to it. The key "slow-reject byte" is let through
        // because its repeats are told apart by index in apply_slow_reject.
        if (key != "slow-reject byte" && first_line.count(key))
            problem = key + " is already given on line " + std::to_string(first_line[key]);
        else if (!d)
            problem = "unknown directive " + quoted(words[0]);
        else if (d->apply(reader, script))
            first_line.emplace(key, line_number);
        if (!problem.empty()) {
            error = "line " + std::to_string(line_number) + ": " + problem;
            return false;
        }
        // Rebuilt from the words with single spaces, so "busy   2  # slow" is kept as "busy 2".
        // Only lines that were applied get this far.
        std::string written(words[0]);
        for (size_t at = 1; at < words.size(); ++at)
            written.append(1, ' ').append(words[at]);
        script.directives.push_back(written);
    }
    return true;
}

// Every line of the result starts with '#', so parsing it unchanged gives the default script.
std::string example_fault_script() {
    std::string text =
        "# Faults and settings of this simulated CD64, read each time the device is\n"
        "# opened. One directive a line; '#' starts a comment. Numbers are decimal or\n"
        "# 0x-prefixed hexadecimal; byte values (XX) are hexadecimal, 0x optional.\n"
        "# Remove the first '#' of a line to put it in force.\n";
    const std::pair<directive_links, const char*> sections[] = {
        {directive_links::both, "Both links (a byte is an exchange on the card, a cycle on the "
                                "parallel port):"},
        {directive_links::card, "The Comms Link card only:"},
        {directive_links::parallel_port, "The parallel port only:"},
    };
    // The table is walked once per section, which keeps its order within each. A new
    // directive_links value needs a section here, or its directives are left out of the example.
    for (const auto& [links, heading] : sections) {
        text += "#\n# ";
        text += heading;
        text += "\n";
        for (const directive& d : directives) {
            if (d.links != links)
                continue;
            std::string line = "# ";
            line += d.example;
            // Pads to column 30 so the explanations line up: "# busy 1" is 8 characters and gets
            // 22 spaces. A longer example still gets one space before its explanation.
            line.append(line.size() < 30 ? 30 - line.size() : 1, ' ');
            // The second '#' keeps the explanation a comment once the user has removed the first.
            text += line + "# " + d.help + "\n";
        }
    }
    return text;
}
