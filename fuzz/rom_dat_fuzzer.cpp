// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry: every input is the text of a DAT. A refused DAT says why,
// names the line, and keeps nothing; a read one finds each rom's MD5 it
// indexed, names every game, and holds only digests of the layout's form.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "rom/rom_dat.h"

namespace {

const char* check(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    rom_dat dat;
    std::string why;
    if (!parse_dat(text, dat, why)) {
        if (why.rfind("line ", 0) != 0)
            return "a refused DAT names no line";
        if (!dat.games.empty() || !dat.by_md5.empty())
            return "a refused DAT keeps games";
        return nullptr;
    }
    for (const dat_game& game : dat.games) {
        if (game.name.empty())
            return "a game without a name is kept";
        for (const dat_rom& rom : game.roms) {
            if ((!rom.md5.empty() && rom.md5.size() != 32) ||
                (!rom.crc.empty() && rom.crc.size() != 8) ||
                (!rom.sha1.empty() && rom.sha1.size() != 40))
                return "a digest of the wrong length is kept";
            if (rom.md5.empty())
                continue;
            auto found = find_in_dat(dat, rom.md5);
            if (!found || found->rom->md5 != rom.md5)
                return "a rom's MD5 does not find it";
        }
    }
    for (const auto& [md5, at] : dat.by_md5)
        if (at.first >= dat.games.size() || at.second >= dat.games[at.first].roms.size())
            return "the index points past the games";
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* broken = check(data, size)) {
        std::fprintf(stderr, "rom dat input: %s\n", broken);
        std::abort();
    }
    return 0;
}
