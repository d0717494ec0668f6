// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-save: saves moved between the cartridge's own files and those of
// emulators, flash carts and pak tools, and a controller pak's notes.

#include "platform/program_failure.h"
#include "platform/program_start.h"
#include "save/save_command_line.h"
#include "save/save_commands.h"

#include <exception>
#include <iostream>

#ifndef CD64_VERSION
#error "CD64_VERSION must be set by the build, from the project's version"
#endif

namespace {

int run(const std::vector<std::string>& args) {
    save_request request;
    std::string why;
    switch (parse_save_command_line(args, request, why)) {
    case save_parse::help:
        std::cout << save_help_text();
        break;
    case save_parse::version:
        std::cout << "cd64-save " CD64_VERSION "\n";
        break;
    case save_parse::bad:
        std::cerr << "cd64-save: " << why << "\n" << save_help_text();
        return 1;
    case save_parse::run:
        return run_save_request(request, std::cout, std::cerr);
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    start_program();
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& failure) {
        return program_failure("cd64-save", failure.what());
    }
}
