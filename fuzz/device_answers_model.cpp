// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_answers_model.h"

namespace {

// The registers and control values of each link, as the hardware has them.
constexpr uint16_t LPT_DATA = 0x378;
constexpr uint16_t LPT_CONTROL = 0x37A;
constexpr uint8_t LPT_LINES_TO_INPUT = 0x26;
constexpr uint32_t ROM_ADDRESS = 0xB4000000;
constexpr uint32_t CHECKSUM_MODULUS = 4096;
constexpr int32_t LPT_FIXED_SAVE = 32768;

// One byte step of either link: what the device put on the lines (or
// answered), what the PC sent; -1 where the step has none.
struct step {
    // Wider than a byte so that -1 stays apart from every real value, 0xFF included.
    int received = -1;
    int sent = -1;
};

// Thrown by the helpers below as soon as the recording departs from the protocol; judge_dialogue
// catches it and turns it into why_not.
struct not_a_dialogue {
    std::string why;
};

// A write to the data port opens a step and the first read after it closes it. Writing 'W', then
// reading 'R' and 5, gives one step: sent 'W', received 'R'. Since answered starts true, reads
// before the first write are dropped and steps.back() never meets an empty list.
std::vector<step> card_exchanges(const std::vector<port_access>& accesses, uint16_t data_port) {
    std::vector<step> steps;
    bool answered = true;
    for (const port_access& a : accesses) {
        if (a.port != data_port)
            continue;
        if (a.kind == port_access::write) {
            steps.push_back({-1, a.value});
            answered = false;
        } else if (a.kind == port_access::read && !answered) {
            steps.back().received = a.value; // a second read of a send is not looked at
            answered = true;
        }
    }
    return steps;
}

// Each write of LPT_LINES_TO_INPUT to the control port starts a new cycle. Data port accesses
// before the first one are ignored, and within a cycle a later read or write replaces the earlier
// value.
std::vector<step> lpt_cycles(const std::vector<port_access>& accesses) {
    std::vector<step> steps;
    for (const port_access& a : accesses) {
        if (a.kind == port_access::write && a.port == LPT_CONTROL && a.value == LPT_LINES_TO_INPUT)
            steps.push_back({});
        else if (!steps.empty() && a.port == LPT_DATA && a.kind == port_access::read)
            steps.back().received = a.value;
        else if (!steps.empty() && a.port == LPT_DATA && a.kind == port_access::write)
            steps.back().sent = a.value;
    }
    return steps;
}

class conversation {
  public:
    conversation(std::vector<step> steps, bool parallel)
        : steps_(std::move(steps)), lpt_(parallel) {}

    bool at_end() const { return at_ == steps_.size(); }
    size_t position() const { return at_; }
    void seek(size_t at) { at_ = at; }
    // Looks ahead without consuming. The throw past the last step is also what ends skip_handshake
    // when no handshake is found.
    const step& peek(size_t ahead) const {
        if (at_ + ahead >= steps_.size())
            throw not_a_dialogue{"the conversation ends at step " + std::to_string(steps_.size())};
        return steps_[at_ + ahead];
    }

    // The PC sends a byte: on the card an exchange whose answer is its echo
    // or anything, on the parallel port a cycle that reads nothing.
    void pc_sends(uint8_t value, const char* what) {
        const step& s = take(what);
        if (s.sent != value || (lpt_ && s.received != -1))
            mismatch(what, s);
    }
    // The device offers a byte: the card answers an exchange of 0, the
    // parallel port puts it on the lines of a cycle that sends nothing.
    uint8_t device_offers(const char* what) {
        const step& s = take(what);
        if (s.received < 0 || (lpt_ ? s.sent != -1 : s.sent != 0))
            mismatch(what, s);
        return static_cast<uint8_t>(s.received);
    }
    // Both in one step: the PC sends value and reads the device's byte.
    uint8_t both(uint8_t value, const char* what) {
        const step& s = take(what);
        if (s.received < 0 || s.sent != value)
            mismatch(what, s);
        return static_cast<uint8_t>(s.received);
    }
    // The most significant byte comes first: 0x00, 0x00, 0x01, 0x02 make 0x102. pc_sends_word uses
    // the same order.
    uint32_t device_offers_word(const char* what) {
        uint32_t word = 0;
        for (int i = 0; i < 4; ++i)
            word = word << 8 | device_offers(what);
        return word;
    }
    void pc_sends_word(uint32_t word, const char* what) {
        for (int shift = 24; shift >= 0; shift -= 8)
            pc_sends(static_cast<uint8_t>(word >> shift), what);
    }

  private:
    // On the card every exchange the PC finishes reads the device's answer;
    // one without was cut short by the end of a wait.
    const step& take(const char* what) {
        // A card step without an answer counts as the end of the conversation, even if more steps
        // follow it.
        if (at_ >= steps_.size() || (!lpt_ && steps_[at_].received < 0))
            throw not_a_dialogue{std::string("the conversation ends before ") + what};
        return steps_[at_++];
    }
    [[noreturn]] void mismatch(const char* what, const step& s) {
        // take has already moved past the step, so its number is at_ - 1. The pair is
        // sent/received, with -1 for a side that has none.
        throw not_a_dialogue{"step " + std::to_string(at_ - 1) + " (" + what + ") is " +
                             std::to_string(s.sent) + "/" + std::to_string(s.received)};
    }

    std::vector<step> steps_;
    bool lpt_;
    size_t at_ = 0;
};

// The sum stays below 4096, so its high byte is at most 15. Seventeen bytes of 0xFF add up to
// 4335, which becomes 239: high byte 0, low byte 239.
uint32_t checksum(const std::vector<uint8_t>& data) {
    uint32_t sum = 0;
    for (uint8_t b : data)
        sum = (sum + b) % CHECKSUM_MODULUS;
    return sum;
}

// The card: 'W' answered 'R', then 'B' answered 'W', however many tries
// came before. The parallel port: 'W' strobed, then three 'B's whose second
// and third answers are 'R' and 'W'.
void skip_handshake(conversation& c, bool lpt) {
    // Slides forward one step at a time until the whole pattern matches, then leaves the position
    // just after it. Earlier failed tries are passed over this way, and a recording without a
    // match ends in peek's throw.
    for (;;) {
        if (!lpt && c.peek(0).sent == 'W' && c.peek(0).received == 'R' && c.peek(1).sent == 'B' &&
            c.peek(1).received == 'W') {
            c.seek(c.position() + 2);
            return;
        }
        if (lpt && c.peek(0).sent == 'W' && c.peek(0).received == -1 && c.peek(1).sent == 'B' &&
            c.peek(2).sent == 'B' && c.peek(3).sent == 'B' && c.peek(2).received == 'R' &&
            c.peek(3).received == 'W') {
            c.seek(c.position() + 4);
            return;
        }
        c.seek(c.position() + 1);
    }
}

// A slow-mode value: offered, echoed by the PC, then confirmed (non-zero)
// or offered again.
uint8_t confirmed_value(conversation& c, bool lpt) {
    // Each round takes three steps. If the device offers 5 and answers the echo with 0, then
    // offers 7 and answers with 1, the result is 7. An echo that differs from the offer ends the
    // dialogue at once.
    for (;;) {
        uint8_t value = c.device_offers("a slow-mode value");
        c.pc_sends(value, "its echo");
        uint8_t verdict = lpt ? c.device_offers("its confirmation") : c.both(2, "its confirmation");
        if (verdict != 0)
            return value;
    }
}

void rom_upload(conversation& c, const dialogue_job& job) {
    bool lpt = job.parallel_port;
    // The start byte stands where other commands send their code, so judge_dialogue calls this
    // straight after the handshake, with no slow-mode byte or acceptance between.
    c.pc_sends(job.transfer_only ? 'T' : 'X', "the ROM's start byte");
    c.pc_sends_word(ROM_ADDRESS, "the load address");
    c.pc_sends_word(static_cast<uint32_t>(job.upload.size()), "the ROM's length");
    for (uint8_t b : job.upload)
        c.pc_sends(b, "a ROM byte");
    uint32_t sum = checksum(job.upload);
    if (lpt) {
        c.pc_sends(static_cast<uint8_t>(sum >> 8), "the ROM's checksum");
        c.pc_sends(static_cast<uint8_t>(sum), "the ROM's checksum");
        c.device_offers("the byte before the status");
        uint8_t status_1 = c.both(0, "ROM status 1");
        uint8_t status_2 = c.both(0, "ROM status 2");
        // One matching letter is enough: 'O' followed by 0 passes, and only a miss on both fails.
        if (status_1 != 'O' && status_2 != 'K')
            throw not_a_dialogue{"the device reported a failed ROM upload"};
        return;
    }
    uint32_t high = c.both(static_cast<uint8_t>(sum >> 8), "the ROM's checksum");
    uint32_t low = c.both(static_cast<uint8_t>(sum), "the ROM's checksum");
    uint8_t status_1 = c.both(0, "ROM status 1");
    uint8_t status_2 = c.both(0, "ROM status 2");
    // The upload fails only if all three signs are bad. The device's sum is reduced first, so an
    // answer of 0x1F05 matches a sum of 0xF05.
    if ((high * 256 + low) % CHECKSUM_MODULUS != sum && status_1 != 'O' && status_2 != 'K')
        throw not_a_dialogue{"the device's ROM checksum and status both tell a failure"};
}

void upload(conversation& c, const dialogue_job& job) {
    c.pc_sends_word(static_cast<uint32_t>(job.upload.size()), "the upload's length");
    for (uint8_t b : job.upload)
        c.pc_sends(b, "an upload byte");
    uint32_t sum = checksum(job.upload);
    // The device must answer both checksum bytes, but the values it answers with are not judged.
    c.both(static_cast<uint8_t>(sum >> 8), "the upload's checksum");
    c.both(static_cast<uint8_t>(sum), "the upload's checksum");
}

std::vector<uint8_t> download(conversation& c, const dialogue_job& job) {
    bool lpt = job.parallel_port;
    if (lpt)
        c.device_offers("the byte before a download");
    int32_t length = 0;
    if (job.slow) {
        for (;;) {
            uint32_t offered = c.device_offers_word("the length");
            c.pc_sends_word(offered, "the length's echo");
            uint8_t verdict =
                lpt ? c.device_offers("the length's confirmation") : c.both(2, "its confirmation");
            if (verdict != 0) {
                // The length is signed: an offered 0xFFFFFFFF becomes -1, the data loop does not
                // run, and the checksum then has to be 0.
                length = static_cast<int32_t>(offered);
                break;
            }
        }
    } else {
        length = static_cast<int32_t>(c.device_offers_word("the length"));
        // Outside slow mode, these two commands on the parallel port still read the offered
        // length, but 32768 data bytes are expected whatever it says.
        if (lpt && (job.command_code == 8 || job.command_code == 10)) {
            c.device_offers("the byte after the length");
            length = LPT_FIXED_SAVE;
        }
    }
    std::vector<uint8_t> data;
    // Data is gathered byte by byte, so a huge length simply runs out of recorded steps and
    // throws.
    for (int32_t i = 0; i < length; ++i)
        data.push_back(job.slow ? confirmed_value(c, lpt) : c.device_offers("a data byte"));
    uint32_t high, low;
    if (job.slow) {
        high = confirmed_value(c, lpt);
        low = confirmed_value(c, lpt);
    } else if (lpt) {
        high = c.both(0, "the checksum");
        low = c.both(0, "the checksum");
    } else {
        high = c.device_offers("the checksum");
        low = c.device_offers("the checksum");
    }
    // Nothing is reduced here, unlike for the ROM: a high byte of 16 or more can never match.
    if (high * 256 + low != checksum(data))
        throw not_a_dialogue{"the device's checksum is not the data's"};
    return data;
}

} // namespace

// Rebuilds the link's steps from the raw accesses and walks them once in protocol order. The
// verdict is complete only if each step fits and none is left over.
dialogue_verdict judge_dialogue(const dialogue_job& job, const std::vector<port_access>& accesses,
                                uint16_t card_base) {
    dialogue_verdict verdict;
    bool lpt = job.parallel_port;
    conversation c(lpt ? lpt_cycles(accesses) : card_exchanges(accesses, card_base), lpt);
    try {
        if (lpt)
            c.pc_sends(0xFF, "the set-up's strobe");
        skip_handshake(c, lpt);
        uint8_t code = job.command_code;
        if (code == 6) {
            rom_upload(c, job);
        } else {
            c.pc_sends(code, "the command");
            // Commands 12 and 13 are over once their code is sent; no acceptance is expected.
            if (code != 12 && code != 13) {
                c.pc_sends(job.slow ? 1 : 0, "the slow-mode byte");
                // Zero is a real mempak number and is sent; only a negative value means there is
                // none.
                if (job.mempak_byte >= 0)
                    c.pc_sends(static_cast<uint8_t>(job.mempak_byte), "the mempak number");
                uint8_t acceptance =
                    lpt ? c.device_offers("the acceptance") : c.both(0, "the acceptance");
                if (acceptance == 0)
                    throw not_a_dialogue{"the device refused the command"};
                if (code >= 7)
                    verdict.saved = download(c, job);
                else
                    upload(c, job);
            }
        }
        if (!c.at_end())
            throw not_a_dialogue{"the PC went on past the end of the dialogue, at step " +
                                 std::to_string(c.position())};
        verdict.complete = true;
    } catch (const not_a_dialogue& end) {
        verdict.why_not = end.why;
        // A download may already have been stored when leftover steps are found, so a failed
        // verdict drops it.
        verdict.saved.clear();
    }
    return verdict;
}
