#include "sim/fault_script.h"

#include <charconv>
#include <set>

namespace {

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
    int base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    }
    uint64_t value = 0;
    auto [end, status] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    if (status != std::errc() || end != word.data() + word.size() || value > largest)
        return std::nullopt;
    return value;
}

// Byte values as they appear on the wire: hexadecimal, "0x" optional.
std::optional<uint8_t> parse_wire_byte(std::string_view word) {
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
        word.remove_prefix(2);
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

class line_reader {
  public:
    line_reader(const std::vector<std::string_view>& words, std::string& error)
        : words_(words), error_(error) {}

    bool expect_count(size_t values) {
        if (words_.size() - 1 == values)
            return true;
        error_ = std::string(words_[0]) + " takes " + std::to_string(values) +
                 (values == 1 ? " value" : " values") + ", found " +
                 std::to_string(words_.size() - 1);
        return false;
    }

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

  private:
    const std::vector<std::string_view>& words_;
    std::string& error_;
};

constexpr uint64_t u32_max = 0xFFFFFFFFu;

bool apply_slow_reject(const std::vector<std::string_view>& words, line_reader& reader,
                       fault_script& script, std::string& error) {
    if (words.size() < 2) {
        error = "slow-reject needs what to reject: length, byte INDEX, checksum-high or "
                "checksum-low";
        return false;
    }
    std::string_view what = words[1];
    if (what == "byte") {
        uint32_t index = 0, count = 0;
        if (!reader.expect_count(3) || !reader.number(2, u32_max, index) ||
            !reader.number(3, u32_max, count))
            return false;
        if (!script.slow_reject.bytes.emplace(index, count).second) {
            error = "slow-reject byte " + std::to_string(index) + " is given twice";
            return false;
        }
        return true;
    }
    uint32_t* count = what == "length"          ? &script.slow_reject.length
                      : what == "checksum-high" ? &script.slow_reject.checksum_high
                      : what == "checksum-low"  ? &script.slow_reject.checksum_low
                                                : nullptr;
    if (!count) {
        error = "slow-reject of '" + std::string(what) +
                "': expected length, byte, checksum-high or checksum-low";
        return false;
    }
    return reader.expect_count(2) && reader.number(2, u32_max, *count);
}

bool apply_directive(const std::vector<std::string_view>& words, fault_script& script,
                     std::string& error) {
    line_reader reader(words, error);
    std::string_view name = words[0];
    if (name == "port") {
        uint16_t base = 0;
        if (!reader.expect_count(1) || !reader.number(1, 0xFFFF, base))
            return false;
        if (base != 0x300 && base != 0x310 && base != 0x320 && base != 0x330) {
            error = "port must be 0x300, 0x310, 0x320 or 0x330";
            return false;
        }
        script.port_base = base;
        return true;
    }
    if (name == "busy")
        return reader.expect_count(1) && reader.number(1, u32_max, script.busy_reads);
    if (name == "stop-after") {
        uint64_t count = 0;
        if (!reader.expect_count(1) || !reader.number(1, UINT64_MAX, count))
            return false;
        script.stop_after = count;
        return true;
    }
    if (name == "handshake-answers") {
        if (words.size() < 2) {
            error = "handshake-answers needs at least one byte";
            return false;
        }
        for (size_t at = 1; at < words.size(); ++at) {
            uint8_t answer = 0;
            if (!reader.wire_byte(at, answer))
                return false;
            script.handshake_answers.push_back(answer);
        }
        return true;
    }
    if (name == "download-checksum-add")
        return reader.expect_count(1) && reader.number(1, 0xFFFF, script.download_checksum_add);
    if (name == "rom-checksum-add")
        return reader.expect_count(1) && reader.number(1, 0xFFF, script.rom_checksum_add);
    if (name == "rom-status1" || name == "rom-status2") {
        uint8_t value = 0;
        if (!reader.expect_count(1) || !reader.wire_byte(1, value))
            return false;
        (name == "rom-status1" ? script.rom_status1 : script.rom_status2) = value;
        return true;
    }
    if (name == "slow-reject")
        return apply_slow_reject(words, reader, script, error);
    bool* flag = name == "status-noise" ? &script.status_noise
                 : name == "refuse"     ? &script.refuse
                 : name == "no-echo"    ? &script.no_echo
                 : name == "transcript" ? &script.transcript
                                        : nullptr;
    if (!flag) {
        error = "unknown directive '" + std::string(name) + "'";
        return false;
    }
    *flag = true;
    return reader.expect_count(0);
}

// A directive given twice would leave a reader of the file guessing which
// one holds; only slow-reject byte may repeat, once per index.
std::string directive_key(const std::vector<std::string_view>& words) {
    std::string key(words[0]);
    if (words[0] == "slow-reject" && words.size() > 1)
        key += " " + std::string(words[1]);
    return key;
}

} // namespace

bool parse_fault_script(std::string_view text, fault_script& script, std::string& error) {
    script = fault_script{};
    std::map<std::string, size_t> first_line;
    size_t line_number = 0;
    while (!text.empty()) {
        ++line_number;
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        line = line.substr(0, line.find('#'));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        auto words = split_words(line);
        if (words.empty())
            continue;
        std::string problem;
        std::string key = directive_key(words);
        if (key != "slow-reject byte" && first_line.count(key))
            problem = key + " is already given on line " + std::to_string(first_line[key]);
        else if (apply_directive(words, script, problem))
            first_line.emplace(key, line_number);
        if (!problem.empty()) {
            error = "line " + std::to_string(line_number) + ": " + problem;
            return false;
        }
        std::string written(words[0]);
        for (size_t at = 1; at < words.size(); ++at)
            written.append(1, ' ').append(words[at]);
        script.directives.push_back(written);
    }
    return true;
}

std::string example_fault_script() {
    return R"(# Faults and settings of this simulated CD64, read each time the device is
# opened. One directive a line; '#' starts a comment. Numbers are decimal or
# 0x-prefixed hexadecimal; byte values (XX) are hexadecimal, 0x optional.
# Remove the first '#' of a line to put it in force.
#
# The card:
# port 0x310                  # card base port: 0x300, 0x310, 0x320 or 0x330
# busy 1                      # status reads showing busy after each data write
# status-noise                # busy reads 0xFF and done 0xFE, not 0x01 and 0x00
# stop-after 100              # after 100 exchanges the next one stays busy forever
# transcript                  # write wire.log: "SENT ANSWER DATA-READS" per exchange
#
# The conversation:
# handshake-answers 00 52 13  # the first exchanges of a session get these answers
# refuse                      # turn down every command that asks for acceptance
# no-echo                     # answer send-and-read-back bytes with their complement
# download-checksum-add 1     # add N (mod 65536) to the checksum sent to the PC
# slow-reject length 2        # in slow mode, turn down the length word twice
# slow-reject byte 10 3       # ... the byte at index 10 three times (may repeat)
# slow-reject checksum-high 1 # ... the checksum's high byte once
# slow-reject checksum-low 1  # ... the checksum's low byte once
# rom-checksum-add 1          # add N (0 to 4095, mod 4096) to the ROM checksum answered
# rom-status1 00              # answer this after a ROM upload instead of 'O' (4F)
# rom-status2 00              # answer this after a ROM upload instead of 'K' (4B)
)";
}
