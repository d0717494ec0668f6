// SPDX-License-Identifier: GPL-3.0-or-later
// Patch file intake: the kind of each file, and the proof that an APS patch
// was made for the ROM it is applied to.

#include <cstdio>

#include "job/job_state.h"
#include "patch/patch_intake.h"
#include "patch_fixture.h"

namespace {

// Tests the first steps a patch file goes through: telling IPS from APS by its opening bytes, then
// comparing an APS header with the open ROM. Tests of accepted files call the intake functions
// directly and look at where the two files are left standing, because loading reads on from there.
// A refusal ends the program, so it is run through expect_refusal, which compares the printed
// message in full. Files and names live in the global job, so a ROM and a patch must be opened
// before either function is called.
class Intake : public PatchTest {
  protected:
    // Held as lvalues: GCC 12 warns falsely (-Wrestrict) on "text" + a temporary string.
    const std::string& patch_name() {
        // Copied afresh on each call, since the loops open a new file under each case. The
        // reference returned is to the member, so the next call changes what it shows.
        patch_name_ = job.patch_slots[0].typed_name;
        return patch_name_;
    }
    const std::string& rom_name() const { return rom_path; }
    std::string patch_name_;
};

struct swap_case {
    byte_vector before;
    uint32_t length;
    byte_vector after;
};

TEST(SwapBytePairsTest, ExchangesEachPairAndLeavesAnOddLastByte) {
    const swap_case cases[] = {
        {.before = {}, .length = 0, .after = {}},
        {.before = {1}, .length = 1, .after = {1}},
        {.before = {1, 2}, .length = 2, .after = {2, 1}},
        {.before = {1, 2, 3}, .length = 3, .after = {2, 1, 3}},
        {.before = {1, 2, 3, 4, 5, 6, 7, 8}, .length = 8, .after = {2, 1, 4, 3, 6, 5, 8, 7}},
        {.before = {1, 2, 3, 4}, .length = 2, .after = {2, 1, 3, 4}}, // bytes past the length stay
        {.before = {1, 2, 3, 4}, .length = 0, .after = {1, 2, 3, 4}},
    };
    // The length is passed apart from the vector's size, so a case can ask for less than the
    // buffer holds: length 2 over {1, 2, 3, 4} swaps the first pair alone.
    for (const swap_case& c : cases) {
        byte_vector bytes = c.before;
        swap_byte_pairs(bytes.data(), c.length);
        EXPECT_EQ(bytes, c.after) << "length " << c.length;
    }
}

TEST_F(Intake, TellsTheKindFromTheFirstFiveBytes) {
    const struct {
        byte_vector content;
        uint8_t kind;
    } cases[] = {
        {.content = {'P', 'A', 'T', 'C', 'H'}, .kind = PATCH_IPS},
        {.content = ips_builder().literal(3, {1}).build(), .kind = PATCH_IPS},
        {.content = {'A', 'P', 'S', '1', '0', 9, 9}, .kind = PATCH_APS},
    };
    open_rom(native_rom(64));
    for (const auto& c : cases) {
        open_patch(0, c.content, "p");
        // A value other than 0, so that the 0 expected below must come from detect_patch_kind and
        // not from a fresh slot.
        job.patch_slots[0].cursor = 7;
        detect_patch_kind(0);
        EXPECT_EQ(job.patch_slots[0].kind, c.kind);
        EXPECT_EQ(job.patch_slots[0].cursor, 0);
        // Just past the five bytes of the signature, where the IPS records or the rest of the APS
        // header begin.
        EXPECT_EQ(std::ftell(job.patch_slots[0].file), 5);
    }
}

// The signature must match in letter case, be whole and stand at byte 0. An empty file gets the
// same message as one with the wrong bytes.
TEST_F(Intake, RefusesAFileThatIsNeitherIpsNorAps) {
    const byte_vector cases[] = {
        {'p', 'a', 't', 'c', 'h'}, {'P', 'A', 'T', 'C'},           {},
        {'A', 'P', 'S', '1', '1'}, {'X', 'P', 'A', 'T', 'C', 'H'},
    };
    open_rom(native_rom(64));
    for (const byte_vector& content : cases) {
        open_patch(0, content, "bad.ips");
        expect_refusal([] { detect_patch_kind(0); },
                       "\n" + patch_name() + " is not a valid IPS/APS file!\n");
    }
}

TEST_F(Intake, AcceptsAnApsPatchMadeForTheRomInEitherByteOrder) {
    byte_vector native = native_rom(0x1000);
    for (const byte_vector& rom : {native, byte_swapped(native)}) {
        take_in(rom, aps_builder::for_rom(rom).literal(0x20, {1, 2}).build());
        EXPECT_EQ(std::ftell(job.patch_slots[0].file), 78)
            << "the patch stands at its first record";
        // The check has read from the ROM through this same handle, so it must rewind it for
        // whoever reads the ROM next.
        EXPECT_EQ(std::ftell(job.data_file), 0) << "the ROM stands at its first byte";
    }
}

TEST_F(Intake, TakesTheIdentificationOfAByteSwappedRomFromItsBytes3D3C3F) {
    byte_vector native = native_rom(0x40);
    // Swapping pairs moves byte n to n ^ 1, so the swapped image holds 'Z', 'N', 0, 'E' from 0x3C
    // on. Reading 0x3D, 0x3C and 0x3F then gives back N, Z, E.
    native[0x3C] = 'N', native[0x3D] = 'Z', native[0x3E] = 'E', native[0x3F] = 0;
    byte_vector swapped = byte_swapped(native);
    aps_builder fitting = aps_builder::for_rom(swapped);
    EXPECT_EQ(byte_vector(fitting.cart_id, fitting.cart_id + 3), (byte_vector{'N', 'Z', 'E'}));

    // A swapped dump's byte 0x3E is the native image's 0x3F: not part of the
    // identification. Its byte 0x3F is the native 0x3E: the third letter.
    byte_vector other_3e = swapped;
    other_3e[0x3E] ^= 0xFF;
    take_in(other_3e, fitting.build());
    EXPECT_EQ(std::ftell(job.patch_slots[0].file), 78);

    byte_vector other_3f = swapped;
    other_3f[0x3F] ^= 0xFF;
    // Opened step by step, not with take_in, which would run the failing check in the test process
    // and end it. Slot 1 also shows that the message takes its name from the slot asked for, as
    // slot 0 still holds the patch accepted above.
    open_rom(other_3f, "other.v64");
    open_patch(1, fitting.build(), "fix.aps");
    expect_refusal(
        [] {
            detect_patch_kind(1);
            check_aps_header(1, job.data_file);
        },
        "\n" + rom_name() + " is not the right ROM for " +
            std::string(job.patch_slots[1].typed_name) + "!\n");
}

TEST_F(Intake, RefusesAnApsPatchThatDoesNotFitTheRomWithTheFirstFailingCheck) {
    const byte_vector native = native_rom(0x400);
    // The first three values are indexes into the messages array below and must keep its order;
    // accepted has no message and must stay out of that lookup.
    enum message { not_n64, other_format, wrong_rom, accepted };
    // Each change starts from a header that fits the ROM, so only the fields it touches can cause
    // the refusal. Cases with two wrong fields pin the order of the checks: type 0 with size 4
    // must report the type, and a wrong byte order with a wrong CRC must report the order. The
    // size must match exactly: for this ROM of 1024 bytes, both 1025 and 1020 are refused.
    const struct {
        const char* what;
        bool swapped_rom;
        std::function<void(aps_builder&)> change;
        message expected;
    } cases[] = {
        {.what = "patch type 0",
         .swapped_rom = false,
         .change = [](aps_builder& b) { b.type = 0; },
         .expected = not_n64},
        {.what = "patch type 2",
         .swapped_rom = false,
         .change = [](aps_builder& b) { b.type = 2; },
         .expected = not_n64},
        {.what = "encoding 1",
         .swapped_rom = false,
         .change = [](aps_builder& b) { b.encoding = 1; },
         .expected = not_n64},
        {.what = "type before size",
         .swapped_rom = false,
         .change = [](aps_builder& b) { b.type = 0, b.rom_size = 4; },
         .expected = not_n64},
        {.what = "order 0, native ROM",
         .swapped_rom = false,
         .change = [](aps_builder& b) { b.byte_order = 0; },
         .expected = other_format},
        {.what = "order 1, swapped ROM",
         .swapped_rom = true,
         .change = [](aps_builder& b) { b.byte_order = 1; },
         .expected = other_format},
        {.what = "order 2 is native",
         .swapped_rom = false,
         .change = [](aps_builder& b) { b.byte_order = 2; },
         .expected = accepted},
        {.what = "order before CRC",
         .swapped_rom = false,
         .change = [](aps_builder& b) { b.byte_order = 0, b.crc[0]++; },
         .expected = other_format},
        {.what = "first id byte",
         .swapped_rom = false,
         .change = [](aps_builder& b) { b.cart_id[0]++; },
         .expected = wrong_rom},
        {.what = "third id byte",
         .swapped_rom = true,
         .change = [](aps_builder& b) { b.cart_id[2]++; },
         .expected = wrong_rom},
        {.what = "last CRC byte",
         .swapped_rom = true,
         .change = [](aps_builder& b) { b.crc[7]++; },
         .expected = wrong_rom},
        {.what = "size one larger",
         .swapped_rom = false,
         .change = [](aps_builder& b) { b.rom_size++; },
         .expected = wrong_rom},
        {.what = "size 4 smaller",
         .swapped_rom = false,
         .change = [](aps_builder& b) { b.rom_size -= 4; },
         .expected = wrong_rom},
        {.what = "anything in the description",
         .swapped_rom = false,
         .change = [](aps_builder& b) { b.description = std::string(50, '\xFF'); },
         .expected = accepted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The builder is given the ROM in the order it will be opened in, so a swapped case fits
        // until its change is made.
        const byte_vector rom = c.swapped_rom ? byte_swapped(native) : native;
        aps_builder patch = aps_builder::for_rom(rom);
        c.change(patch);
        open_rom(rom);
        open_patch(0, patch.build(), "fix.aps");
        std::string p = patch_name(), r = rom_name();
        const std::string messages[] = {"\n" + p + " is not a N64-specific APS file!\n",
                                        "\n" + p + " is not in the same format as " + r + "!\n",
                                        "\n" + r + " is not the right ROM for " + p + "!\n"};
        // Captures nothing and works on the global job, so the same steps can run here when the
        // patch is accepted or in the child process when it is refused.
        auto intake = [] {
            detect_patch_kind(0);
            check_aps_header(0, job.data_file);
        };
        if (c.expected == accepted) {
            intake();
            EXPECT_EQ(std::ftell(job.patch_slots[0].file), 78);
        } else {
            expect_refusal(intake, messages[c.expected]);
        }
    }
}

TEST_F(Intake, RefusesAnApsPatchThatEndsInsideItsHeader) {
    const byte_vector rom = native_rom(0x400);
    const byte_vector whole = aps_builder::for_rom(rom).header();
    // From 5, a bare signature that still passes detect_patch_kind, to 77, one byte short of the
    // whole 78-byte header. Anything under 5 would be refused earlier, with another message.
    for (size_t length : {5, 6, 7, 30, 57, 58, 60, 69, 70, 74, 77}) {
        SCOPED_TRACE(length);
        open_rom(rom);
        open_patch(0, byte_vector(whole.begin(), whole.begin() + long(length)), "cut.aps");
        expect_refusal(
            [] {
                detect_patch_kind(0);
                check_aps_header(0, job.data_file);
            },
            "\n" + patch_name() + " ends inside its APS header!\n");
    }
}

TEST_F(Intake, RefusesToCheckAnApsPatchAgainstARomTooShortForItsHeader) {
    // 0x3F is the longest ROM refused here, one byte short of the 0x40 bytes that are enough in
    // the identification test above.
    for (size_t length : {0, 1, 0x17, 0x3C, 0x3F}) {
        SCOPED_TRACE(length);
        const byte_vector rom = native_rom(length);
        open_rom(rom);
        open_patch(0, aps_builder::for_rom(rom).build(), "fix.aps");
        expect_refusal(
            [] {
                detect_patch_kind(0);
                check_aps_header(0, job.data_file);
            },
            "\n" + rom_name() + " is too short to check " + patch_name() + " against!\n");
    }
}

} // namespace
