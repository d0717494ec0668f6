// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-rom: what an N64 image is, whether a dump is whole and true, which
// save its cartridge keeps, and the image in another byte order.

#include "platform/program_failure.h"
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

// Runs the cd64-rom command: main hands the arguments to run, which answers help and version
// itself, sends convert to convert_image and the other subcommands to examine_files. That function
// opens the catalogue and the DAT once, then takes each named file through read_image_file and
// examine_image and prints a verdict, JSON or text. A file that cannot be read does not stop the
// ones after it; it is remembered in the status returned at the end. What fail returns is used as
// the exit status.
int fail(const std::string& text) {
    return program_failure("cd64-rom", terminal_text(text));
}

// What opening the catalogue means for the run: read gives entries to look up, none lets the work
// go on without them, refused ends it with status 1.
enum class catalogue_outcome { read, none, refused };

// The catalogue once for the run. One named by --catalog must be read;
// without it, one that is not there or cannot be used is said once and the
// work goes on without it.
catalogue_outcome open_catalogue(const rom_request& request, rom_catalogue& catalogue) {
    std::string path = catalogue_path(request.catalog ? request.catalog->c_str() : nullptr,
                                      std::getenv(catalogue_variable));
    std::string why;
    catalogue_load load = load_catalogue(path, catalogue, why);
    if (load == catalogue_load::loaded)
        return catalogue_outcome::read;
    // What was printed so far goes out before the message on stderr, so the two streams keep their
    // order when they share a terminal.
    std::cout.flush();
    const char* then = request.catalog ? "\n" : ": going on without it\n";
    switch (load) {
    case catalogue_load::loaded:
        break;
    case catalogue_load::missing:
        std::cerr << "cd64-rom: no catalogue at " << path
                  << (request.catalog ? " (named by --catalog)"
                                      : " (install mupen64plus-data, or name one with --catalog "
                                        "FILE or $" +
                                            std::string(catalogue_variable) + ")")
                  << then;
        break;
    case catalogue_load::unusable:
        std::cerr << "cd64-rom: the catalogue " << path << " cannot be used, " << why << then;
        break;
    }
    return request.catalog ? catalogue_outcome::refused : catalogue_outcome::none;
}

int examine_files(const rom_request& request) {
    rom_catalogue catalogue;
    catalogue_outcome outcome = open_catalogue(request, catalogue);
    if (outcome == catalogue_outcome::refused)
        return 1;
    // A null pointer stands for no catalogue from here on: examine_image gets it as it is, the
    // verdict and the reports get known != nullptr.
    const rom_catalogue* known = outcome == catalogue_outcome::read ? &catalogue : nullptr;
    rom_dat dat;
    dat_outcome names_read = open_run_dat("cd64-rom", request.dat, dat, std::cout, std::cerr);
    if (names_read == dat_outcome::refused)
        return 1;
    const rom_dat* names = names_read == dat_outcome::read ? &dat : nullptr;
    int status = 0;
    bool first = true;
    for (const std::string& name : request.files) {
        image_file image;
        std::string why;
        // The head is enough here: no image is written back, and the digests cover the whole image
        // even when only its head is kept.
        if (!read_image_file(name, image, why, image_keeping::head)) {
            status = fail(name + " cannot be read: " + why);
            continue;
        }
        rom_facts facts = examine_image(image, known, names);
        // info tells what a file that is no image holds, and fails the run.
        bool no_image = !image.order;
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
        // Set only after a file has been printed, so one that could not be read causes no blank
        // line before the first report.
        first = false;
        if (no_image && request.subcommand == rom_subcommand::info)
            status = fail(name + " is not an N64 ROM image");
    }
    std::cout.flush();
    // A failed write to standard output, on a full disk for instance, may show only after the
    // flush, and then turns a good status into 1.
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
    // Only help and version arrive here; the other cases have returned a status of their own.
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
