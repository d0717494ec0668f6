// cd64-rom: what an N64 image is, whether a dump is whole and true, which
// save its cartridge keeps, and the image in another byte order.

#include "platform/program_start.h"
#include "rom/info_report.h"
#include "rom/rom_command_line.h"
#include "rom/rom_convert.h"
#include "rom/rom_verdict.h"
#include "rom/shown_text.h"

#include <cstdlib>
#include <exception>
#include <iostream>

#ifndef CD64_VERSION
#error "CD64_VERSION must be set by the build, from the project's version"
#endif

namespace {

int fail(const std::string& text) {
    std::cout.flush();
    std::cerr << "cd64-rom: " << text << "\n";
    return 1;
}

// The catalogue once for the run; null without one, said once.
const rom_catalogue* open_catalogue(const rom_request& request, rom_catalogue& catalogue) {
    std::string path = catalogue_path(request.catalog ? request.catalog->c_str() : nullptr,
                                      std::getenv(catalogue_variable));
    std::string why;
    switch (load_catalogue(path, catalogue, why)) {
    case catalogue_load::loaded:
        return &catalogue;
    case catalogue_load::missing:
        std::cerr << "cd64-rom: no catalogue at " << path
                  << " (install mupen64plus-data, or name one with --catalog FILE or $"
                  << catalogue_variable << "): going on without it\n";
        return nullptr;
    case catalogue_load::unusable:
        std::cerr << "cd64-rom: the catalogue " << path << " cannot be used, " << why
                  << ": going on without it\n";
        return nullptr;
    }
    return nullptr;
}

int examine_files(const rom_request& request) {
    rom_catalogue catalogue;
    const rom_catalogue* known = open_catalogue(request, catalogue);
    int status = 0;
    bool first = true;
    for (const std::string& name : request.files) {
        image_file image;
        std::string why;
        if (!read_image_file(name, image, why)) {
            status = fail(name + " cannot be read: " + why);
            continue;
        }
        rom_facts facts = examine_image(image, known);
        if (request.subcommand == rom_subcommand::verify) {
            rom_verdict verdict = judge_image(facts, known != nullptr);
            std::cout << terminal_text(name) << ": " << terminal_text(verdict.line) << "\n";
            if (!verdict.whole)
                status = 1;
        } else if (request.json) {
            print_info_json(facts, known != nullptr, std::cout);
        } else {
            std::cout << (first ? "" : "\n");
            print_info_text(facts, known != nullptr, std::cout);
        }
        first = false;
    }
    std::cout.flush();
    return std::cout ? status : 1;
}

int run(const std::vector<std::string>& args) {
    rom_request request;
    std::string why;
    switch (parse_rom_command_line(args, request, why)) {
    case rom_parse::help:
        std::cout << rom_help_text();
        break;
    case rom_parse::version:
        std::cout << "cd64-rom " CD64_VERSION "\n";
        break;
    case rom_parse::bad:
        std::cerr << "cd64-rom: " << why << "\n" << rom_help_text();
        return 1;
    case rom_parse::run:
        if (request.subcommand == rom_subcommand::convert)
            return convert_image(request, std::cout, std::cerr);
        return examine_files(request);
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
        return fail(failure.what());
    }
}
