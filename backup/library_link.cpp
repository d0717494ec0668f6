// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/library_link.h"

#include "job/transfer.h"

#include <string_view>
#include <unistd.h>

namespace {

// The commands of each place, as cd64's switches name them.
uint8_t read_command(n64_save_kind kind) {
    // Both EEPROM sizes share a command, as do both SRAM sizes, so the command alone does not tell
    // the size. For a Controller Pak, pak_number supplies which one is meant.
    switch (kind) {
    case n64_save_kind::eeprom_4k:
    case n64_save_kind::eeprom_16k:
        return CMD_SAVE_EEPROM;
    case n64_save_kind::sram_256k:
    case n64_save_kind::sram_768k:
        return CMD_SAVE_SRAM;
    case n64_save_kind::flash_1m:
        return CMD_SAVE_FLASH;
    case n64_save_kind::controller_pak:
        return CMD_SAVE_MEMPAK;
    }
    return CMD_NONE;
}

// The device takes flash as it takes SRAM (cd64's -loadflash).
uint8_t write_command(n64_save_kind kind) {
    // This table is not the mirror of read_command: flash_1m is read with CMD_SAVE_FLASH but
    // written with CMD_LOAD_SRAM.
    switch (kind) {
    case n64_save_kind::eeprom_4k:
    case n64_save_kind::eeprom_16k:
        return CMD_LOAD_EEPROM;
    case n64_save_kind::sram_256k:
    case n64_save_kind::sram_768k:
    case n64_save_kind::flash_1m:
        return CMD_LOAD_SRAM;
    case n64_save_kind::controller_pak:
        return CMD_LOAD_MEMPAK;
    }
    return CMD_NONE;
}

link_variant_kind variant_of(backup_link_kind link) {
    switch (link) {
    case backup_link_kind::card:
        return LINK_CARD;
    case backup_link_kind::lpt:
        return LINK_LPT;
    }
    // Reached only by a value outside the enumerators.
    return LINK_CARD;
}

void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A short write is continued by the loop, but an error drops the rest without a word: this
        // text is for display, and losing it does not change the transfer's result.
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// The last lines of what the transfer said, for a failure's message.
std::string last_lines(const std::string& output) {
    // Carriage returns become line breaks, so progress pieces count as lines.
    std::string text;
    for (char c : output)
        text += c == '\r' ? '\n' : c;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    size_t start = text.size();
    // Stops at the third break from the end, or at the start of a shorter text: "10%\r20%\rno
    // answer\n" has two breaks left after trimming and gives "10% / 20% / no answer".
    for (int lines = 0; start > 0 && lines < 3;) {
        --start;
        if (text[start] == '\n')
            ++lines;
    }
    std::string tail = text.substr(start);
    while (!tail.empty() && tail.front() == '\n')
        tail.erase(tail.begin());
    std::string out;
    for (char c : tail)
        if (c == '\n') {
            // Several breaks in a row add one separator, since out already ends in a space after
            // the first.
            if (!out.empty() && out.back() != ' ')
                out += " / ";
        } else {
            out += c;
        }
    return out;
}

// The public methods differ only in the command and pak number they give to run. The transfer
// reports back through heard, which fills said_ and pending_ of this object, so one object can
// serve one transfer at a time.
class library_link : public backup_link {
  public:
    explicit library_link(library_link_settings settings) : settings_(settings) {}

    bool dump_cartridge(const std::string& path, std::string& why) override {
        // A cartridge dump concerns no Controller Pak, so the number is the "none" value.
        return run(CMD_DUMP_CART, MEMPAK_NUMBER_NONE, path, why);
    }

    bool read_save(const save_place& place, const std::string& path, std::string& why) override {
        return run(read_command(place.kind), pak_number(place), path, why);
    }

    bool write_save(const save_place& place, const std::string& path, std::string& why) override {
        return run(write_command(place.kind), pak_number(place), path, why);
    }

    std::string name() const override { return link_kind_name(settings_.link); }

  private:
    // The header's mempak number counts from 0.
    static uint8_t pak_number(const save_place& place) {
        // Pak 1 becomes 0 and pak 2 becomes 1. The place must carry a pak of at least 1, as 0
        // would wrap to 255.
        return place.kind == n64_save_kind::controller_pak ? static_cast<uint8_t>(place.pak - 1)
                                                           : MEMPAK_NUMBER_NONE;
    }

    // Static, because the request takes a plain function and a context pointer; run passes this
    // object as the context. The text is kept whole for a failure's message before forward picks
    // out what to show at once.
    static void heard(void* context, const char* text, size_t length) {
        auto* self = static_cast<library_link*>(context);
        self->said_.append(text, length);
        self->forward(text, length);
    }

    bool run(uint8_t command, uint8_t pak, const std::string& path, std::string& why) {
        link_variant_kind variant = variant_of(settings_.link);
        // The object outlives a transfer, so text left from an earlier one must not be quoted in
        // this one's failure or joined to its first line.
        said_.clear();
        pending_.clear();
        // The request holds bare pointers to the path's characters and to this object; both stay
        // valid because the call below ends before run returns. Without a port in the settings,
        // the link variant's own default is used.
        transfer_request request = {
            .link = variant,
            .command_code = command,
            .data_file_name = path.c_str(),
            .patch_names = nullptr,
            .patch_name_count = 0,
            .mempak_number = pak,
            .slow_mode = false,
            .transfer_only = false,
            .port_base =
                settings_.port ? *settings_.port : operations_of_link(variant).default_port_base,
            .driver = nullptr,
            .typed_count = 0,
            .typed = nullptr,
            .file_index = 0,
            .events = {.context = this, .message = heard, .progress = nullptr},
        };
        transfer_result result = cd64_transfer(request);
        // Clears the progress from the terminal line and resets the flag for the next transfer.
        if (settings_.show_progress && progress_shown_) {
            write_all(1, "\r     \r");
            progress_shown_ = false;
        }
        // Both the status and the failure code must report success.
        if (result.status == 0 && result.failure == TRANSFER_SUCCEEDED)
            return true;
        std::string tail = last_lines(said_);
        // A failure that carries status 0 is told as status 1, since "failed (status 0)" would
        // read as a success.
        why = std::string(link_program_name(settings_.link)) + " failed (status " +
              std::to_string(result.status == 0 ? 1 : result.status) + ")";
        if (!tail.empty())
            why += ": " + tail;
        return false;
    }

    // The transfer's progress is "NN%" and a carriage return: those pieces
    // go on to a terminal. Its line about a handshake the device does not
    // answer goes on wherever the steps go: without it a backup would wait
    // in silence. The rest of its talk is told only when it fails.
    void forward(const char* data, size_t count) {
        static constexpr std::string_view waiting = "Still waiting";
        // The text may arrive cut anywhere: "4" in one call and "5%" with a carriage return in the
        // next still show 45%, because pending_ lasts between calls.
        for (size_t i = 0; i < count; ++i) {
            char c = data[i];
            // From here on the piece is the notice and is kept up to its line feed, so a carriage
            // return no longer discards it; beyond 4096 characters the rest is dropped.
            if (pending_.size() >= waiting.size() &&
                std::string_view(pending_).substr(0, waiting.size()) == waiting) {
                if (c == '\n') {
                    write_all(settings_.notice_fd, pending_ + "\n");
                    pending_.clear();
                } else if (pending_.size() < 4096) {
                    pending_ += c;
                }
                continue;
            }
            if (c == '\r') {
                if (settings_.show_progress && !pending_.empty() && pending_.back() == '%') {
                    write_all(1, "  " + pending_ + "\r");
                    progress_shown_ = true;
                }
                pending_.clear();
            } else if (c == '\n') {
                pending_.clear();
            } else if (pending_.size() < 64) {
                // Longer ordinary lines are cut at 64 characters, which still leaves room for the
                // 13 that identify the notice.
                pending_ += c;
            }
        }
    }

    library_link_settings settings_;
    // What the current transfer has said so far, for last_lines.
    std::string said_;
    // The unfinished line that forward is judging.
    std::string pending_;
    bool progress_shown_ = false;
};

} // namespace

const char* link_program_name(backup_link_kind link) {
    switch (link) {
    case backup_link_kind::card:
        return "cd64";
    case backup_link_kind::lpt:
        return "cd64-lpt";
    }
    return "cd64";
}

const char* link_kind_name(backup_link_kind link) {
    switch (link) {
    case backup_link_kind::card:
        return "card";
    case backup_link_kind::lpt:
        return "lpt";
    }
    return "card";
}

// Only stores the settings; the device is first addressed when a transfer is asked for.
std::unique_ptr<backup_link> make_library_link(const library_link_settings& settings) {
    return std::make_unique<library_link>(settings);
}
