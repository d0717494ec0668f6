#include "patch/patch_intake.h"

#include <cstring>

#include "job/job_state.h"
#include "patch/patch_reads.h"
#include "patch/patch_refusal.h"

namespace {

constexpr size_t MAGIC_SIZE = 5;
constexpr char IPS_MAGIC[] = "PATCH";
constexpr char APS_MAGIC[] = "APS10";

constexpr uint8_t APS_TYPE_N64 = 1;
constexpr uint8_t APS_ENCODING_SIMPLE = 0;
constexpr uint32_t APS_DESCRIPTION_SIZE = 50;
constexpr uint8_t APS_ORDER_SWAPPED = 0;
constexpr long APS_SIZE_FIELD = 74;
constexpr size_t CART_ID_SIZE = 3;
constexpr size_t CRC_SIZE = 8;

// The first byte of the image tells how it was dumped.
constexpr uint8_t ROM_FIRST_BYTE_NATIVE = 0x80;
constexpr uint8_t ROM_FIRST_BYTE_SWAPPED = 0x37;
constexpr long ROM_CRC_AT = 0x10;
constexpr long ROM_CART_ID_AT = 0x3C;

constexpr const char* MESSAGE_NOT_PATCH = "\n%s is not a valid IPS/APS file!\n";
constexpr const char* MESSAGE_NOT_N64 = "\n%s is not a N64-specific APS file!\n";
constexpr const char* MESSAGE_OTHER_FORMAT = "\n%s is not in the same format as %s!\n";
constexpr const char* MESSAGE_WRONG_ROM = "\n%s is not the right ROM for %s!\n";
constexpr const char* MESSAGE_HEADER_CUT = "\n%s ends inside its APS header!\n";
constexpr const char* MESSAGE_ROM_TOO_SHORT = "\n%s is too short to check %s against!\n";

void read_header_field(int slot, uint8_t* into, size_t count) {
    if (!read_exact(job.patch_slots[slot].file, into, count))
        refuse_patch(MESSAGE_HEADER_CUT, slot);
}

void read_rom_bytes(int slot, FILE* rom, long at, uint8_t* into, size_t count) {
    if (std::fseek(rom, at, SEEK_SET) != 0 || !read_exact(rom, into, count))
        refuse_patch_files(MESSAGE_ROM_TOO_SHORT, typed_rom_name(), typed_patch_name(slot));
}

} // namespace

void swap_byte_pairs(uint8_t* bytes, uint32_t length) {
    for (uint32_t i = 0; i + 1 < length; i += 2) {
        uint8_t first = bytes[i];
        bytes[i] = bytes[i + 1];
        bytes[i + 1] = first;
    }
}

void detect_patch_kind(int slot) {
    patch_slot& s = job.patch_slots[slot];
    uint8_t magic[MAGIC_SIZE];
    bool whole = read_exact(s.file, magic, MAGIC_SIZE);
    s.cursor = 0;
    if (whole && std::memcmp(magic, IPS_MAGIC, MAGIC_SIZE) == 0)
        s.kind = PATCH_IPS;
    else if (whole && std::memcmp(magic, APS_MAGIC, MAGIC_SIZE) == 0)
        s.kind = PATCH_APS;
    else
        refuse_patch(MESSAGE_NOT_PATCH, slot);
}

void check_aps_header(int slot, FILE* rom) {
    uint8_t type = 0;
    read_header_field(slot, &type, 1);
    if (type != APS_TYPE_N64)
        refuse_patch(MESSAGE_NOT_N64, slot);
    uint8_t encoding = 0;
    read_header_field(slot, &encoding, 1);
    if (encoding != APS_ENCODING_SIMPLE)
        refuse_patch(MESSAGE_NOT_N64, slot);
    if (!skip_exact(job.patch_slots[slot].file, APS_DESCRIPTION_SIZE))
        refuse_patch(MESSAGE_HEADER_CUT, slot);

    uint8_t order = 0;
    read_header_field(slot, &order, 1);
    uint8_t first_byte = 0;
    read_rom_bytes(slot, rom, 0, &first_byte, 1);
    bool swapped = order == APS_ORDER_SWAPPED;
    if (first_byte != (swapped ? ROM_FIRST_BYTE_SWAPPED : ROM_FIRST_BYTE_NATIVE))
        refuse_patch_files(MESSAGE_OTHER_FORMAT, typed_patch_name(slot), typed_rom_name());

    uint8_t wanted[CART_ID_SIZE + CRC_SIZE];
    read_header_field(slot, wanted, sizeof wanted);

    // The patch holds the identification and CRC as the cartridge does; a
    // byte-swapped image has each pair of them the other way round, and its
    // third identification byte one place further on.
    uint8_t cart_id[CART_ID_SIZE + 1];
    read_rom_bytes(slot, rom, ROM_CART_ID_AT, cart_id, sizeof cart_id);
    uint8_t found[CART_ID_SIZE + CRC_SIZE];
    std::memcpy(found, cart_id, CART_ID_SIZE);
    read_rom_bytes(slot, rom, ROM_CRC_AT, found + CART_ID_SIZE, CRC_SIZE);
    if (swapped) {
        found[2] = cart_id[3];
        swap_byte_pairs(found, 2);
        swap_byte_pairs(found + CART_ID_SIZE, CRC_SIZE);
    }
    if (std::memcmp(wanted, found, sizeof wanted) != 0)
        refuse_patch_files(MESSAGE_WRONG_ROM, typed_rom_name(), typed_patch_name(slot));

    // An APS patch cannot change the ROM's length, so its size must match.
    uint8_t size[4];
    if (std::fseek(job.patch_slots[slot].file, APS_SIZE_FIELD, SEEK_SET) != 0)
        refuse_patch(MESSAGE_HEADER_CUT, slot);
    read_header_field(slot, size, sizeof size);
    uint32_t rom_size = size[0] | size[1] << 8 | size[2] << 16 | uint32_t(size[3]) << 24;
    if (job.data_length < 0 || rom_size != uint32_t(job.data_length))
        refuse_patch_files(MESSAGE_WRONG_ROM, typed_rom_name(), typed_patch_name(slot));

    std::fseek(rom, 0, SEEK_SET);
}
