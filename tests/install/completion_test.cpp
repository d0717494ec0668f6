// SPDX-License-Identifier: GPL-3.0-or-later
// The bash completion of every program, in a real bash with bash-completion
// loaded, in a scratch folder of files and folders of its own: the switches
// of each build as its options table holds them, file names where a command
// takes a file, patch files after -loadrom's ROM, and cd64-sim's and
// cd64-rom's subcommands and options as their own --help lists them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "job/help_and_version.h"
#include "job/job_state.h"
#include "job/options.h"
#include "test_support.h"

namespace {

using words = std::vector<std::string>;
using word_set = std::set<std::string>;

const std::string bash_completion = "/usr/share/bash-completion/bash_completion";

// The folder the line is completed in.
struct completion_folder {
    scratch_dir dir;
    completion_folder() {
        for (const char* file : {"game.z64", "fix.ips", "speed.APS", "notes.txt", "cd64.ini"})
            write_text(dir / file, "");
        for (const char* folder : {"saves", "device"})
            std::filesystem::create_directory(dir / folder);
    }
};

// What TAB offers for the last of line's words, the first being the program.
word_set complete(const std::string& folder, const words& line) {
    std::string completion = CD64_COMPLETION_DIR "/";
    completion += line[0];
    words args = {CD64_COMPLETION_TEST_SCRIPT, completion, folder};
    args.insert(args.end(), line.begin(), line.end());
    // A completion may ask the program itself, found on PATH as installed.
    std::string path = std::filesystem::path(cd64_sim_path()).parent_path().string();
    if (const char* user_path = std::getenv("PATH")) {
        path += ':';
        path += user_path;
    }
    program_result completed = run_program("/bin/bash", args, {{"PATH", path}});
    EXPECT_EQ(completed.status, 0) << "no completion for " << line[0] << ": " << completed.err;
    EXPECT_EQ(completed.err, "") << line[0];
    word_set offered;
    std::istringstream lines(completed.out);
    for (std::string word; std::getline(lines, word);)
        offered.insert(word);
    return offered;
}

class Completion : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(bash_completion))
            GTEST_SKIP() << bash_completion << " is missing (Debian's bash-completion)";
    }
    word_set complete(const words& line) const { return ::complete(folder.dir.path(), line); }
    completion_folder folder;
};

// The switches of the options table that pass keep.
template <typename Keep> word_set table_switches(Keep keep) {
    word_set switches;
    for (int i = 0; i < option_count(); ++i)
        if (keep(i))
            switches.insert(option_text(i));
    return switches;
}

TEST_F(Completion, OffersTheCardBuildEveryTableSwitchAndAloneHelpAndVersion) {
    word_set expected = table_switches([](int) { return true; });
    expected.insert({HELP_SWITCH, VERSION_SWITCH});
    EXPECT_EQ(complete({"cd64", "-"}), expected);
    EXPECT_EQ(complete({"cd64", "--"}), (word_set{HELP_SWITCH, VERSION_SWITCH}));
    // Beside another switch they are invalid.
    EXPECT_EQ(complete({"cd64", "-s", "--"}), word_set{});
}

TEST_F(Completion, OffersTheParallelPortBuildNoCardAddress) {
    word_set expected = table_switches([](int i) { return !option_chooses_port(i); });
    expected.insert({HELP_SWITCH, VERSION_SWITCH});
    EXPECT_EQ(complete({"cd64-lpt", "-"}), expected);
    EXPECT_EQ(complete({"cd64-lpt", "-p"}), word_set{});
}

TEST_F(Completion, OffersOnlyModifiersOnceACommandIsGiven) {
    word_set modifiers = table_switches([](int i) { return option_command(i) == CMD_NONE; });
    EXPECT_EQ(complete({"cd64", "-loadrom", "-"}), modifiers);
    EXPECT_EQ(complete({"cd64", "-t", "-loadrom", "-"}), modifiers);
    EXPECT_EQ(complete({"cd64-lpt", "-runcart", "-"}), table_switches([](int i) {
                  return option_command(i) == CMD_NONE && !option_chooses_port(i);
              }));
}

// Every command of the table that takes a file is followed by file names.
TEST_F(Completion, OffersFileNamesAfterEveryCommandThatTakesAFile) {
    const word_set everything = {"cd64.ini",  "device", "fix.ips",  "game.z64",
                                 "notes.txt", "saves",  "speed.APS"};
    for (int i = 0; i < option_count(); ++i) {
        uint8_t command = option_command(i);
        bool takes_a_file = command_reads_file(command) || command_writes_file(command);
        if (command == CMD_NONE)
            continue;
        for (const char* program : {"cd64", "cd64-lpt"})
            EXPECT_EQ(complete({program, option_text(i), ""}),
                      takes_a_file ? everything : word_set{})
                << program << " " << option_text(i);
    }
}

struct line_case {
    const char* name;
    words line; // the program, its words, and the word TAB completes
    word_set offered;
};

void PrintTo(const line_case& c, std::ostream* os) {
    *os << c.name;
}

class CompletedLine : public Completion, public ::testing::WithParamInterface<line_case> {};

TEST_P(CompletedLine, OffersExactly) {
    EXPECT_EQ(complete(GetParam().line), GetParam().offered);
}

const word_set patches = {"device", "fix.ips", "saves", "speed.APS"};
const word_set folders = {"device", "saves"};
const word_set all_files = {"cd64.ini",  "device", "fix.ips",  "game.z64",
                            "notes.txt", "saves",  "speed.APS"};

INSTANTIATE_TEST_SUITE_P(
    Lines, CompletedLine,
    ::testing::Values(
        line_case{.name = "cd64_file_name_started",
                  .line = {"cd64", "-savesram", "ga"},
                  .offered = {"game.z64"}},
        line_case{.name = "cd64_patches_after_the_rom",
                  .line = {"cd64", "-loadrom", "game.z64", ""},
                  .offered = patches},
        line_case{.name = "cd64_lpt_patches_after_modifiers_and_the_rom",
                  .line = {"cd64-lpt", "-t", "-loadrom", "game.z64", "fix.ips", ""},
                  .offered = patches},
        line_case{.name = "cd64_no_fifth_patch",
                  .line = {"cd64", "-loadrom", "game.z64", "a", "b", "c", "d", ""},
                  .offered = {}},
        line_case{.name = "cd64_nothing_after_a_save_file",
                  .line = {"cd64", "-savesram", "game.sra", ""},
                  .offered = {}},
        line_case{.name = "cd64_switches_before_any_command",
                  .line = {"cd64", "-s", "-save"},
                  .offered = {"-saveeep", "-saveflash", "-savemem", "-savemem1", "-savemem2",
                              "-savemem3", "-savemem4", "-savesram"}},
        line_case{.name = "sim_subcommands",
                  .line = {"cd64-sim", ""},
                  .offered = {"--help", "--version", "init", "serve", "show"}},
        line_case{.name = "sim_init_folder", .line = {"cd64-sim", "init", ""}, .offered = folders},
        line_case{
            .name = "sim_show_folder", .line = {"cd64-sim", "show", "s"}, .offered = {"saves"}},
        line_case{
            .name = "sim_serve_folder", .line = {"cd64-sim", "serve", ""}, .offered = folders},
        line_case{.name = "sim_serve_socket_path",
                  .line = {"cd64-sim", "serve", "device", ""},
                  .offered = all_files},
        line_case{.name = "sim_no_word_for_a_number",
                  .line = {"cd64-sim", "serve", "device", "s", "--idle-seconds", ""},
                  .offered = {}},
        line_case{.name = "sim_serve_options",
                  .line = {"cd64-sim", "serve", "device", "s", "--"},
                  .offered = {"--idle-seconds", "--mode", "--once"}},
        line_case{.name = "sim_no_word_for_a_mode",
                  .line = {"cd64-sim", "serve", "device", "s", "--mode", ""},
                  .offered = {}},
        line_case{.name = "rom_subcommands",
                  .line = {"cd64-rom", ""},
                  .offered = {"--help", "--version", "convert", "info", "verify"}},
        line_case{.name = "rom_byte_orders",
                  .line = {"cd64-rom", "convert", "--to", ""},
                  .offered = {"n64", "v64", "z64"}},
        line_case{.name = "rom_catalogue_file",
                  .line = {"cd64-rom", "info", "--catalog", ""},
                  .offered = {"cd64.ini", "device", "saves"}},
        line_case{.name = "rom_images", .line = {"cd64-rom", "verify", ""}, .offered = all_files},
        line_case{.name = "rom_convert_options",
                  .line = {"cd64-rom", "convert", "--"},
                  .offered = {"--to", "--trim"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The words a --help text gives each line: its first word, and the words of
// the line after it.
std::vector<words> help_lines(const std::string& help) {
    std::vector<words> lines;
    std::istringstream text(help);
    for (std::string line; std::getline(text, line);) {
        std::istringstream split(line);
        words line_words;
        for (std::string word; split >> word;)
            line_words.push_back(word);
        if (!line_words.empty())
            lines.push_back(line_words);
    }
    return lines;
}

// An option as the help writes it: "[--once]" is --once.
std::string bare(std::string word) {
    while (!word.empty() && (word.front() == '['))
        word.erase(0, 1);
    while (!word.empty() && (word.back() == ']'))
        word.pop_back();
    return word;
}

// Each word TAB offers alone after the program name is the whole of a valid
// command line when it is an option: --help and --version answer.
void expect_alone_options_answer(const std::string& program, const word_set& offered) {
    for (const std::string& word : offered) {
        if (word.rfind("--", 0) != 0)
            continue;
        program_result answered = run_program(program, {word});
        EXPECT_EQ(answered.status, 0) << program << " " << word << ": " << answered.err;
        EXPECT_NE(answered.out, "") << program << " " << word;
    }
}

// "usage: cd64-sim init DIR [--cart-bytes N]   ...": a subcommand after the
// program's name, its operands in capitals, then its options.
TEST_F(Completion, OffersCdSimTheSubcommandsAndOptionsItsHelpLists) {
    program_result help = run_program(cd64_sim_path(), {"--help"});
    ASSERT_EQ(help.status, 0);
    word_set subcommands;
    for (const words& line : help_lines(help.out)) {
        auto at = std::find(line.begin(), line.end(), "cd64-sim");
        if (at == line.end() || at + 1 == line.end() || (*(at + 1))[0] == '-')
            continue;
        const std::string& subcommand = *(at + 1);
        subcommands.insert(subcommand);
        words typed = {"cd64-sim", subcommand};
        word_set options;
        for (auto word = at + 2; word != line.end(); ++word) {
            if (bare(*word).rfind("--", 0) == 0)
                options.insert(bare(*word));
            else if (options.empty() && word->front() != '[' && std::isupper(word->front()))
                typed.push_back("x"); // an operand
        }
        typed.push_back("-");
        EXPECT_EQ(complete(typed), options) << subcommand;
    }
    word_set top = complete({"cd64-sim", ""});
    word_set offered_subcommands;
    for (const std::string& word : top)
        if (word[0] != '-')
            offered_subcommands.insert(word);
    EXPECT_EQ(offered_subcommands, subcommands);
    expect_alone_options_answer(cd64_sim_path(), top);
}

// cd64-rom's --help gives each subcommand and each option a line of its own
// that begins with it ("--to z64|v64|n64 ..."); TAB offers each, and no other.
TEST_F(Completion, OffersCdRomTheSubcommandsOptionsAndByteOrdersItsHelpLists) {
    const std::string program = CD64_ROM_BINARY;
    if (program.empty())
        GTEST_SKIP() << "cd64-rom is not part of this build";
    program_result help = run_program(program, {"--help"});
    ASSERT_EQ(help.status, 0);
    word_set listed;
    word_set byte_orders;
    for (const words& line : help_lines(help.out)) {
        const std::string& first = line[0];
        bool is_word =
            first.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
        if (!is_word || first == "cd64-rom" || first == "-" || first == "--")
            continue;
        listed.insert(first);
        if (first == "--to" && line.size() > 1) {
            std::istringstream orders(line[1]);
            for (std::string order; std::getline(orders, order, '|');)
                byte_orders.insert(order);
        }
    }
    word_set top = complete({"cd64-rom", ""});
    word_set offered = top;
    for (const std::string& word : top)
        if (word[0] != '-')
            for (const std::string& option : complete({"cd64-rom", word, "-"}))
                offered.insert(option);
    EXPECT_EQ(offered, listed);
    EXPECT_EQ(complete({"cd64-rom", "convert", "--to", ""}), byte_orders);
    expect_alone_options_answer(program, top);
}

// cd64-save's --help lists its commands, the pak's actions, each option on
// a line of its own whose help begins with the commands that take it
// ("merge, split: ..."), the formats, the kinds and the layouts; TAB offers
// each where it belongs, and no other.
TEST_F(Completion, OffersCdSaveTheCommandsActionsOptionsAndValuesItsHelpLists) {
    const std::string program = CD64_SAVE_BINARY;
    if (program.empty())
        GTEST_SKIP() << "cd64-save is not part of this build";
    program_result help = run_program(program, {"--help"});
    ASSERT_EQ(help.status, 0);
    std::string section;
    word_set commands, actions, formats, kinds, layouts;
    std::map<std::string, word_set> options_of; // by command, "pak check" for the action
    for (const words& line : help_lines(help.out)) {
        if (line.back().back() == ':' && line.size() <= 2) {
            section = line[0] + (line.size() > 1 ? " " + line[1] : "");
            continue;
        }
        if (line[0] == "kinds:") {
            for (size_t i = 1; i < line.size(); ++i) {
                std::string kind = line[i];
                if (kind.back() == ',')
                    kind.pop_back();
                kinds.insert(kind);
            }
            section.clear();
            continue;
        }
        if (section == "commands:")
            commands.insert(line[0]);
        else if (section == "pak actions:")
            actions.insert(line[1]);
        else if (section == "formats:")
            formats.insert(line[0]);
        else if (section == "options:" && line[0].rfind("--", 0) == 0 && line.size() > 2) {
            if (line[0] == "--layout") {
                std::istringstream names(line[1]);
                for (std::string name; std::getline(names, name, '|');)
                    layouts.insert(name);
            }
            // After the option and its argument (capitals, or values with
            // '|'), the words up to the one that ends in ':' name the commands.
            size_t first =
                line[1].find('|') != std::string::npos || std::isupper(line[1][0]) ? 2 : 1;
            std::string takers;
            for (size_t i = first; i < line.size(); ++i) {
                takers += (takers.empty() ? "" : " ") + line[i];
                if (line[i].back() == ':')
                    break;
            }
            if (takers.back() != ':')
                continue;
            std::istringstream each(takers.substr(0, takers.size() - 1));
            for (std::string taker; std::getline(each, taker, ',');) {
                taker.erase(0, taker.find_first_not_of(' '));
                options_of[taker].insert(line[0]);
            }
        }
    }
    ASSERT_FALSE(commands.empty());
    word_set top = complete({"cd64-save", ""});
    word_set expected_top = commands;
    expected_top.insert({"--help", "--version"});
    EXPECT_EQ(top, expected_top);
    EXPECT_EQ(complete({"cd64-save", "pak", ""}), actions);
    for (const std::string& command : commands) {
        if (command == "pak")
            continue;
        EXPECT_EQ(complete({"cd64-save", command, "-"}), options_of[command]) << command;
    }
    for (const std::string& action : actions)
        EXPECT_EQ(complete({"cd64-save", "pak", action, "-"}), options_of["pak " + action])
            << action;
    EXPECT_EQ(complete({"cd64-save", "convert", "--to", ""}), formats);
    EXPECT_EQ(complete({"cd64-save", "convert", "--from", ""}), formats);
    EXPECT_EQ(complete({"cd64-save", "convert", "--kind", ""}), kinds);
    EXPECT_EQ(complete({"cd64-save", "merge", "--layout", ""}), layouts);
    expect_alone_options_answer(program, top);
}

} // namespace
