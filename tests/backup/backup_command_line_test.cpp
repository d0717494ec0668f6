// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-backup's command line and cd64.ini: what each takes, what each
// refuses and with which words.

#include "backup/backup_command_line.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Each row is one command line that the parser must turn down. The arguments reach
// parse_backup_command_line as they stand, without the program's own name in front, and the test
// wants the outcome refused together with the exact message. The name becomes part of the test's
// name, so it must be unique in the table and hold only letters, digits and underscores.
struct refusal_case {
    const char* name;
    std::vector<std::string> args;
    const char* why;
};

// GoogleTest finds this by the type of its argument, so it must stay in the namespace of
// refusal_case. Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const refusal_case& row, std::ostream* out) {
    *out << row.name;
}

class Refusals : public ::testing::TestWithParam<refusal_case> {};

// The message is compared whole, so a change of wording in the parser must be made in the table
// below too. What a refusal leaves in request is not looked at.
TEST_P(Refusals, SayWhatIsWrong) {
    backup_request request;
    std::string why;
    EXPECT_EQ(parse_backup_command_line(GetParam().args, request, why), parse_outcome::refused);
    EXPECT_EQ(why, GetParam().why);
}

// A message is built from the option and its value as parsed, not as typed: --save=pak is reported
// as "--save pak". The port 0x300 of port_with_lpt is a valid card address and is refused only
// because the link is lpt. The two DAT files end in .dat and .XML, so the kind of a catalogue is
// told by its ending, capitals or not, and each kind may be given once.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Refusals,
    ::testing::Values(
        refusal_case{.name = "nothing",
                     .args = {},
                     .why = "name a subcommand: save, restore, list or check (cd64-backup --help)"},
        refusal_case{.name = "unknown_subcommand",
                     .args = {"backup"},
                     .why = "backup: not a subcommand; name save, restore, list or check"},
        refusal_case{.name = "unknown_save_kind",
                     .args = {"save", "--save", "sram1m"},
                     .why = "--save sram1m: not a save kind; choose eeprom4k, eeprom16k, sram, "
                            "sram768, flash or none"},
        refusal_case{.name = "pak_is_no_cartridge_save",
                     .args = {"save", "--save=pak"},
                     .why = "--save pak: not a save kind; choose eeprom4k, eeprom16k, sram, "
                            "sram768, flash or none"},
        refusal_case{.name = "pak_five",
                     .args = {"save", "--paks", "1,5"},
                     .why = "--paks 1,5: name controller paks 1 to 4, e.g. 1,2"},
        refusal_case{.name = "paks_trailing_comma",
                     .args = {"save", "--paks", "1,"},
                     .why = "--paks 1,: name controller paks 1 to 4, e.g. 1,2"},
        refusal_case{.name = "tries_one",
                     .args = {"save", "--tries", "1"},
                     .why = "--tries 1: a number of dumps from 2 to 20"},
        refusal_case{.name = "port_not_a_card",
                     .args = {"save", "--port", "0x378"},
                     .why = "--port 0x378: choose 0x300, 0x310, 0x320 or 0x330"},
        refusal_case{.name = "port_with_lpt",
                     .args = {"save", "--link", "lpt", "--port", "0x300"},
                     .why = "--port is the card's address; the parallel port is always 0x378"},
        refusal_case{.name = "link_unknown",
                     .args = {"save", "--link", "usb"},
                     .why = "--link usb: choose card or lpt"},
        refusal_case{.name = "option_of_another",
                     .args = {"list", "--tries", "3"},
                     .why = "--tries: not an option of list (cd64-backup --help)"},
        refusal_case{
            .name = "value_missing", .args = {"save", "--library"}, .why = "--library needs DIR"},
        refusal_case{.name = "json_with_value",
                     .args = {"save", "--json=yes"},
                     .why = "--json takes no value"},
        refusal_case{.name = "restore_without_game",
                     .args = {"restore"},
                     .why = "restore needs the game: its folder's name in the library, or the "
                            "start of it"},
        refusal_case{.name = "save_takes_no_game",
                     .args = {"save", "Zelda"},
                     .why = "Zelda: not an argument of save (cd64-backup --help)"},
        refusal_case{.name = "restore_pak_zero",
                     .args = {"restore", "G", "--pak", "0"},
                     .why = "--pak 0: a controller pak, 1 to 4"},
        refusal_case{.name = "two_dats",
                     .args = {"save", "--catalog", "a.dat", "--catalog", "b.XML"},
                     .why = "--catalog names one catalogue of each kind: a.dat and b.XML are "
                            "both DAT files"},
        refusal_case{.name = "two_emulator_catalogues",
                     .args = {"save", "--catalog", "a.ini", "--catalog=b.ini"},
                     .why = "--catalog names one catalogue of each kind: a.ini and b.ini are "
                            "both emulator catalogues"}),
    [](const auto& row) { return std::string(row.param.name); });

// Mixes the two ways of giving a value, as the next argument and after an equals sign, in one
// command line, since both must fill the same request.
TEST(CommandLine, TakesEveryOptionOfSave) {
    backup_request r;
    std::string why;
    // The paks "3,1,3" become {3, 1}: a repeated pak is dropped and the others keep the order in
    // which they were first named, so they are not sorted.
    ASSERT_EQ(parse_backup_command_line({"save", "--library", "/l", "--save", "eeprom16k", "--paks",
                                         "3,1,3", "--tries=5", "--json", "--link", "card", "--port",
                                         "0x320", "--catalog", "c.ini"},
                                        r, why),
              parse_outcome::run)
        << why;
    EXPECT_EQ(r.library, "/l");
    // Both the choice and the kind inside it can be absent. This has to be an ASSERT, because the
    // next line dereferences the kind.
    ASSERT_TRUE(r.save && r.save->kind);
    EXPECT_EQ(*r.save->kind, n64_save_kind::eeprom_16k);
    EXPECT_EQ(r.paks, (std::vector<int>{3, 1}));
    EXPECT_EQ(r.tries, 5);
    EXPECT_TRUE(r.json);
    // The port is kept as a number, not as the text that was typed.
    EXPECT_EQ(r.port, 0x320u);
    EXPECT_EQ(r.catalog, "c.ini");
    // Only an emulator catalogue was named, so the DAT must stay unset rather than share its path.
    EXPECT_FALSE(r.dat);
}

// The ending of each file decides which field it fills, so the order on the command line must make
// no difference: n.dat goes to dat and c.ini to catalog in both runs.
TEST(CommandLine, CatalogTakesACatalogueAndADatInEitherOrder) {
    for (const auto& args :
         {std::vector<std::string>{"save", "--catalog", "n.dat", "--catalog", "c.ini"},
          std::vector<std::string>{"save", "--catalog=c.ini", "--catalog=n.dat"}}) {
        // A new request for each order, so that the second pass cannot succeed on values left by
        // the first.
        backup_request r;
        std::string why;
        ASSERT_EQ(parse_backup_command_line(args, r, why), parse_outcome::run) << why;
        EXPECT_EQ(r.catalog, "c.ini");
        EXPECT_EQ(r.dat, "n.dat");
    }
}

// The word --version has two meanings: after restore it takes the time of a saved version, while
// alone it asks for the program's own version. Both are checked here.
TEST(CommandLine, RestoreTakesItsGameVersionAndPak) {
    backup_request r;
    std::string why;
    ASSERT_EQ(parse_backup_command_line(
                  {"restore", "Super", "--version", "2026-12-25T21-40-03Z", "--pak", "2"}, r, why),
              parse_outcome::run)
        << why;
    // The parser keeps the start of the name as typed. Matching it to a folder needs a library,
    // and there is none in this test.
    EXPECT_EQ(r.game, "Super");
    EXPECT_EQ(r.version, "2026-12-25T21-40-03Z");
    EXPECT_EQ(r.pak, 2);
    // The request is used again for these two lines because only the outcome counts when no
    // subcommand is run.
    EXPECT_EQ(parse_backup_command_line({"--version"}, r, why), parse_outcome::version);
    EXPECT_EQ(parse_backup_command_line({"--help"}, r, why), parse_outcome::help);
}

// Looks for two spaces before each name, so a name that only turns up inside a sentence after a
// single space does not count as an entry of the help.
TEST(CommandLine, HelpNamesEverySubcommandAndOptionOfTheTable) {
    std::string help = backup_help_text();
    for (const auto& row : backup_subcommands)
        EXPECT_NE(help.find(std::string("  ") + row.name), std::string::npos) << row.name;
    for (const auto& row : backup_options)
        EXPECT_NE(help.find(std::string("  ") + row.name), std::string::npos) << row.name;
}

// One cd64.ini and what reading it must give. A row that is refused fills in why and leaves the
// last three fields at their empty defaults; a row that is read lists just the keys its file sets,
// and the empty ones assert that nothing else was set.
struct defaults_case {
    const char* name;
    const char* text;
    bool read;
    const char* why; // when refused
    std::optional<backup_link_kind> link = std::nullopt;
    std::optional<unsigned> port = std::nullopt;
    std::optional<std::string> library = std::nullopt;
};

void PrintTo(const defaults_case& row, std::ostream* out) {
    *out << row.name;
}

class Defaults : public ::testing::TestWithParam<defaults_case> {};

// Writes the row's text to a real file and reads it back through read_defaults, so the path in the
// message is checked along with the words.
TEST_P(Defaults, ReadFromCd64Ini) {
    scratch_dir dir;
    write_text(dir / "cd64.ini", GetParam().text);
    backup_defaults defaults;
    std::string why;
    EXPECT_EQ(read_defaults(dir / "cd64.ini", defaults, why), GetParam().read);
    if (!GetParam().read) {
        // The table leaves out the path because it differs with the scratch directory. The slash
        // binds tighter than the plus, so this is the path, a space and then the row's words.
        EXPECT_EQ(why, dir / "cd64.ini" + " " + GetParam().why);
        // What a refused file leaves in defaults is not checked, so the comparisons below are for
        // files that were read.
        return;
    }
    // Optionals compare equal when both are empty, so these lines also fail if a key that the file
    // lacks was given a value.
    EXPECT_EQ(defaults.link, GetParam().link);
    EXPECT_EQ(defaults.port, GetParam().port);
    EXPECT_EQ(defaults.library, GetParam().library);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Defaults,
    ::testing::Values(
        defaults_case{.name = "all_three",
                      .text = "link = lpt\nport = 0x300\nlibrary = /srv/n64\n",
                      .read = true,
                      .why = "",
                      .link = backup_link_kind::lpt,
                      .port = 0x300u,
                      .library = "/srv/n64"},
        defaults_case{.name = "own_section_and_others_ignored",
                      .text = "[cd64-save]\nformat = x\n[cd64-backup]\nlibrary = /b\n",
                      .read = true,
                      .why = "",
                      .link = std::nullopt,
                      .port = std::nullopt,
                      .library = "/b"},
        defaults_case{.name = "unknown_key",
                      .text = "# mine\nlibary = /x\n",
                      .read = false,
                      .why = "line 2: libary: not a key cd64-backup knows (link, port, library)"},
        defaults_case{.name = "bad_port",
                      .text = "port = 310\n",
                      .read = false,
                      .why = "line 1: port = 310: choose 0x300, 0x310, 0x320 or 0x330"},
        defaults_case{
            .name = "not_ini", .text = "link\n", .read = false, .why = "line 1: not an INI line"}),
    [](const auto& row) { return std::string(row.param.name); });

// A user need not have the file at all: reading succeeds and the defaults stay unset.
TEST(Defaults, AMissingFileIsNoError) {
    scratch_dir dir;
    backup_defaults defaults;
    std::string why;
    EXPECT_TRUE(read_defaults(dir / "none.ini", defaults, why));
    EXPECT_FALSE(defaults.library);
}

// The first argument is the value of XDG_CONFIG_HOME and the second that of HOME, null when unset.
// A relative XDG_CONFIG_HOME is ignored, as the XDG base directory specification asks, and HOME is
// used instead.
TEST(Defaults, TheFileIsUnderXdgConfigHomeElseHomeConfig) {
    EXPECT_EQ(defaults_path("/x", "/home/u"), "/x/cd64/cd64.ini");
    EXPECT_EQ(defaults_path(nullptr, "/home/u"), "/home/u/.config/cd64/cd64.ini");
    EXPECT_EQ(defaults_path("relative", "/home/u"), "/home/u/.config/cd64/cd64.ini");
    // With neither variable there is no place to look, which an empty path expresses.
    EXPECT_EQ(defaults_path(nullptr, nullptr), "");
}

} // namespace

namespace {

// Joins the names as the help writes them: one name gives "a", two give "a or b", three give "a, b
// or c". The last name is tested by i + 1 because the size is unsigned and an empty list must not
// wrap around; it gives an empty string.
std::string listed(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return out;
}

// Returns a reference into the table itself, not a copy. An option without a row throws, which
// GoogleTest reports as a failure of the test that asked.
const backup_option_row& row_of(backup_option option) {
    for (const auto& row : backup_options)
        if (row.option == option)
            return row;
    throw std::logic_error("no such row");
}

// The help texts repeat choices that are also kept in tables, and this ties the two together.
// Adding a save kind or a port fails here until the help names it in the same order and with the
// same commas and "or", as in "0x300, 0x310, 0x320 or 0x330".
TEST(CommandLine, TheHelpOfEachOptionNamesTheChoicesOfItsTable) {
    EXPECT_NE(std::string(row_of(backup_option::save).help).find(listed(save_choice_names())),
              std::string::npos);
    std::vector<std::string> ports;
    for (unsigned port : card_ports)
        ports.push_back(card_port_name(port));
    EXPECT_NE(std::string(row_of(backup_option::port).help).find(listed(ports)), std::string::npos);
    // The links are looked for one by one, so the help is free in how it words the text between
    // them.
    for (backup_link_kind link : link_kinds)
        EXPECT_NE(std::string(row_of(backup_option::link).help).find(link_kind_name(link)),
                  std::string::npos);
}

} // namespace
