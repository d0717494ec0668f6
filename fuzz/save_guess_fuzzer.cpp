// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry: an input is a save file; its first byte picks the name's
// ending (one of the endings guess_save weighs), the rest are the file's
// bytes. What info reads of it is read again in every format and kind:
// never a crash, and whatever decodes writes back to a file that decodes
// to the same memory.

#include "fuzz_scratch.h"
#include "n64/save_format.h"

#include <string>

namespace {

const char* const endings[] = {"", "eep", "sra", "ram", "fla", "flash", "mpk", "pak", "srm", "n64"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const char* ending = endings[data[0] % std::size(endings)];
    std::span<const uint8_t> file(data + 1, size - 1);
    save_guess guess = guess_save(file, ending);
    if (guess.kinds.empty() && guess.unsure.empty() && guess.formats.empty())
        property_broken("save_guess", "a file of no known kind with nothing said of it");
    for (const auto& format : save_formats)
        for (const auto& kind : n64_save_kinds) {
            save_contents contents;
            std::vector<std::string> lost;
            std::string why;
            if (!decode_save(format.format, kind.kind, file, contents, lost, why)) {
                if (why.empty())
                    property_broken("save_guess", "a refused read that says nothing");
                continue;
            }
            std::vector<uint8_t> written = encode_save(format.format, kind.kind, contents, lost);
            if (written.size() != save_file_bytes(format.format, kind.kind))
                property_broken("save_guess", std::string(format.name) + " " + kind.name +
                                                  ": written at another size than its format's");
            save_contents again;
            if (!decode_save(format.format, kind.kind, written, again, lost, why))
                property_broken("save_guess", std::string(format.name) + " " + kind.name +
                                                  ": what was written does not read back: " + why);
            size_t part = static_cast<size_t>(save_part_of_kind(kind.kind));
            if (again.parts[part] != contents.parts[part])
                property_broken("save_guess", std::string(format.name) + " " + kind.name +
                                                  ": the memory changed on its way through");
        }
    return 0;
}
