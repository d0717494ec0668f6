// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-backup: from cartridge to a verified, versioned backup in one
// command, and a restore that proves itself.

#include "backup/backup_run.h"
#include "backup/library_link.h"
#include "platform/privilege_drop.h"
#include "platform/program_failure.h"
#include "platform/program_start.h"

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <unistd.h>

#ifndef CD64_VERSION
#error "CD64_VERSION must be set by the build, from the project's version"
#endif

namespace {

int fail(const std::string& text) {
    return program_failure("cd64-backup", text);
}

const rom_catalogue* open_catalogue(const backup_request& request, rom_catalogue& catalogue) {
    std::string path = catalogue_path(request.catalog ? request.catalog->c_str() : nullptr,
                                      std::getenv(catalogue_variable));
    std::string why;
    switch (load_catalogue(path, catalogue, why)) {
    case catalogue_load::loaded:
        return &catalogue;
    case catalogue_load::missing:
        std::cerr << "cd64-backup: no catalogue at " << path
                  << " (install mupen64plus-data, or name one with --catalog FILE or $"
                  << catalogue_variable << "): every dump is read twice\n";
        return nullptr;
    case catalogue_load::unusable:
        std::cerr << "cd64-backup: the catalogue " << path << " cannot be used, " << why
                  << ": every dump is read twice\n";
        return nullptr;
    }
    return nullptr;
}

int run(const std::vector<std::string>& args) {
    backup_request request;
    std::string why;
    switch (parse_backup_command_line(args, request, why)) {
    case parse_outcome::help:
        std::cout << backup_help_text();
        return 0;
    case parse_outcome::version:
        std::cout << "cd64-backup " << CD64_VERSION << "\n";
        return 0;
    case parse_outcome::refused:
        return fail(why);
    case parse_outcome::run:
        break;
    }
    backup_defaults defaults;
    if (!read_defaults(defaults_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")), defaults,
                       why))
        return fail(why);

    backup_context context;
    context.tool = std::string("cd64-backup ") + CD64_VERSION;
    context.clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
    context.out = &std::cout;
    context.progress = request.json ? &std::cerr : &std::cout;
    if (request.library)
        context.library = *request.library;
    else if (defaults.library)
        context.library = *defaults.library;
    else if (const char* home = std::getenv("HOME"); home && *home)
        context.library = std::string(home) + "/N64";
    else
        return fail("no library folder: HOME is not set; name one with --library DIR");
    while (context.library.size() > 1 && context.library.back() == '/')
        context.library.pop_back();

    if (request.subcommand == backup_subcommand::list)
        return run_list(request, context);
    if (request.subcommand == backup_subcommand::check)
        return run_check(request, context);

    library_link_settings settings;
    // The command line wins over cd64.ini, one setting at a time; a port
    // kept for the card means nothing to the parallel port.
    settings.link = request.link ? *request.link : defaults.link.value_or(backup_link_kind::card);
    if (request.port)
        settings.port = request.port;
    else if (settings.link == backup_link_kind::card)
        settings.port = defaults.port;
    if (settings.link == backup_link_kind::lpt && settings.port)
        return fail("--port is the card's address; the parallel port is always 0x378");
    settings.show_progress = !request.json && ::isatty(1);
    settings.notice_fd = request.json ? 2 : 1;
    std::unique_ptr<backup_link> link = make_library_link(settings);
    context.link = link.get();

    rom_catalogue catalogue;
    rom_dat dat;
    if (request.subcommand == backup_subcommand::save) {
        // A DAT that cannot be read stops the run before the CD64 is asked
        // for anything.
        dat_outcome names = open_run_dat("cd64-backup", request.dat, dat, std::cout, std::cerr);
        if (names == dat_outcome::refused)
            return 1;
        context.dat = names == dat_outcome::read ? &dat : nullptr;
        context.catalogue = open_catalogue(request, catalogue);
        return run_save(request, context);
    }
    return run_restore(request, context);
}

} // namespace

int main(int argc, char** argv) {
    // cd64-backup reads the user's settings, catalogues and library before
    // and between its transfers, and makes many transfers where cd64 makes
    // one: with another user's ids it would read them with that user's
    // rights, and the port, once given up after the first transfer, could
    // not be opened again. The port is for its user to be given instead.
    if (running_with_another_users_ids())
        return fail("it does not run set-user-ID or set-group-ID: it would read your files with "
                    "another user's rights. Give your user the port instead (the ppdev driver and "
                    "the parallel port's group, or cd64 and cd64-lpt installed set-user-ID): "
                    "README, \"Real hardware\"");
    start_program();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    try {
        int status = run(args);
        std::cout.flush();
        return std::cout ? status : 1;
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
