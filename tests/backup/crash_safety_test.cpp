// SPDX-License-Identifier: GPL-3.0-or-later
// A backup cut short must never cost a save: cd64-backup save killed with
// SIGKILL at random moments of every step, and run on a disk that fills up
// at every point of its storing, leaves a library that check passes, with
// every version kept before intact and listed.

#include "backup/library_store.h"
#include "backup_program.h"
#include "n64/save_kind.h"
#include "rom_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

// What the library lists (manifest, and a journal's files in place), by
// path under the library, with the bytes each holds.
std::map<std::string, bytes> listed_files(const std::string& library) {
    // Keys start with the game's folder, so equal paths in two games stay apart. A file named by
    // both manifest and journal ends up under one key.
    std::map<std::string, bytes> out;
    for (const auto& game : game_folders(library)) {
        std::string folder = library + "/" + game;
        game_manifest manifest;
        std::vector<manifest_entry> pending;
        std::string why;
        // EXPECT and not ASSERT, because a fatal assertion can only return from a void function. A
        // failed read marks the test failed and the listing goes on.
        EXPECT_TRUE(read_manifest(folder, manifest, why)) << why;
        EXPECT_TRUE(read_journal(folder, pending, why)) << why;
        std::vector<manifest_entry> entries = manifest.files;
        // A journal may name a file that was not yet in place when the run was cut short; such an
        // entry does not count as listed.
        for (const auto& e : pending)
            if (file_exists(folder + "/" + e.path))
                entries.push_back(e);
        for (const auto& e : entries)
            out[game + "/" + e.path] = read_file(folder + "/" + e.path);
    }
    return out;
}

// Every file kept before is still listed, with the same bytes; the newly
// listed ones join them.
void expect_kept_and_add(const std::string& library, std::map<std::string, bytes>& kept,
                         const std::string& when) {
    std::map<std::string, bytes> now = listed_files(library);
    // The comparison goes one way only: a path missing from the new listing is a failure, while an
    // extra one is a version the run managed to add.
    for (const auto& [path, content] : kept) {
        auto found = now.find(path);
        // A fatal failure leaves this function but not the calling test, and it leaves the kept
        // map as it was.
        ASSERT_NE(found, now.end()) << path << " is no longer listed " << when;
        ASSERT_EQ(found->second, content) << path << " changed " << when;
    }
    // Reached only when everything matched. From here on the versions just added must survive
    // every later run too.
    kept = now;
}

// The step a killed run had reached, by the last line it printed.
std::string phase_of(const std::string& out) {
    // Looked for first, since a finished run has printed its step lines as well.
    if (out.find("Stored in ") != std::string::npos)
        return "finished";
    std::string phase = "before the first step";
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        // A last line without its newline may have been cut by the kill, so it is not used.
        if (end == std::string::npos)
            break;
        std::string line = out.substr(start, end - start);
        // Step lines look like "2/3 ...": a slash at index 1 and a space at index 3. The length
        // test comes first so that both indexes exist. A later match replaces an earlier one, and
        // a line with no known words leaves the phase alone.
        if (line.size() > 4 && line[1] == '/' && line[3] == ' ') {
            if (line.find("dump") != std::string::npos)
                phase = "dumping";
            else if (line.find("reading the") != std::string::npos)
                phase = "reading the save";
            else if (line.find("reading controller pak") != std::string::npos)
                phase = "reading the pak";
            else if (line.find("storing") != std::string::npos)
                phase = "storing";
        }
        start = end + 1;
    }
    return phase;
}

TEST(CrashSafety, SigkillAtAnyMomentLeavesEveryEarlierVersionIntactAndCheckPasses) {
    constexpr int kills = 240;
    scratch_dir dir;
    std::string device = make_device(dir, make_rom_image(256 << 10, 71));
    std::string library = dir / "N64";
    environment env = backup_environment(dir, {{"CD64_IO", "sim:" + device}});
    std::vector<std::string> save = {"save", "--library", library, "--save", "sram", "--paks", "1"};

    write_file(device + "/sram.bin", pattern_bytes(N64_SRAM_BYTES, 1000));
    // One undisturbed run is timed, process start included, to scale the random moments to the
    // machine at hand.
    auto started = std::chrono::steady_clock::now();
    program_result whole = run_program(cd64_backup_path(), save, env);
    auto duration = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    std::map<std::string, bytes> kept;
    expect_kept_and_add(library, kept, "after the first run");

    // The fixed seed repeats the engine's sequence, but the moments still stretch with the
    // measured duration.
    std::mt19937 random(20261225);
    // The range goes a quarter past the measured time: a run of 400 ms gives moments from 0 to 500
    // ms, so some kills fall at the very end or after it.
    std::uniform_int_distribution<long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count() * 5 / 4);
    std::map<std::string, int> phases;
    for (int run = 0; run < kills; ++run) {
        // A new save each time, so that every run has a version to store.
        write_file(device + "/sram.bin", pattern_bytes(N64_SRAM_BYTES, 1001 + run));
        background_program backup(cd64_backup_path(), save, env);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        backup.signal(SIGKILL);
        program_result killed = backup.wait();
        // A status of 128 + SIGKILL, 137, is taken as a death by the signal; with any other the
        // run had ended before the signal could reach it.
        ++phases[killed.status == 128 + SIGKILL ? phase_of(killed.out) : "ended by itself"];
        std::string when = "after kill " + std::to_string(run);
        // Checked before another save touches the library, so what is judged is the state the kill
        // left behind.
        program_result checked =
            run_program(cd64_backup_path(), {"check", "--library", library}, env);
        ASSERT_EQ(checked.status, 0) << when << ":\n"
                                     << checked.out << "\nthe killed run said:\n"
                                     << killed.out;
        expect_kept_and_add(library, kept, when);
    }
    // After all the kills an undisturbed save must still succeed on the same library, not merely
    // find it readable.
    program_result last = run_program(cd64_backup_path(), save, env);
    EXPECT_EQ(last.status, 0) << last.out << last.err;
    expect_kept_and_add(library, kept, "after the last run");
    EXPECT_EQ(run_program(cd64_backup_path(), {"check", "--library", library}, env).status, 0);

    std::string told;
    for (const auto& [phase, count] : phases)
        told += phase + ": " + std::to_string(count) + "; ";
    RecordProperty("kills_by_step", told);
    std::cout << "kills by step: " << told << "\n";
    // Distinct labels are counted, "ended by itself" included, so kills that all fell in one or
    // two steps would fail here.
    EXPECT_GE(phases.size(), 4u) << "the kills should land in most steps: " << told;
}

// A tmpfs of its own, unmounted at the end; unusable without root.
class small_disk {
  public:
    // A failed mount does not throw; callers must ask mounted() before they rely on the size
    // limit. The directory is created first because a mount needs an existing mount point.
    explicit small_disk(const std::string& path) : path_(path) {
        std::filesystem::create_directories(path);
        mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=4m,mode=0700") == 0;
    }
    ~small_disk() {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    uint64_t free_bytes() const {
        struct statvfs st;
        ::statvfs(path_.c_str(), &st);
        // The block count is in units of f_frsize, and it is widened before the multiplication so
        // that the product is 64-bit.
        return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    }

  private:
    std::string path_;
    bool mounted_ = false;
};

TEST(CrashSafety, ADiskThatFillsAtEachPointOfARunEndsItWithStatusOneAndTheLibraryWhole) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs takes root";
    scratch_dir dir;
    // Declared after the scratch directory and so destroyed before it, which unmounts the tmpfs
    // while its mount point still exists.
    small_disk disk(dir / "disk");
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs could be mounted here";
    bytes rom = make_rom_image(1 << 20, 72);
    std::string device = make_device(dir, rom);
    // The catalogue entry, found by the ROM's MD5, gives the save type, so this command line goes
    // without --save. The file lies outside the small disk and takes no room there.
    write_text(dir / "catalog.ini",
               catalogue_entry_text(md5_hex(rom), {"GoodName=Disk Test (U) [!]", "SaveType=SRAM"}));
    std::string library = dir / "disk/N64";
    environment env = backup_environment(dir, {{"CD64_IO", "sim:" + device}});
    std::vector<std::string> save = {"save", "--library", library, "--catalog",
                                     dir / "catalog.ini"};
    write_file(device + "/sram.bin", pattern_bytes(N64_SRAM_BYTES, 2000));
    program_result first = run_program(cd64_backup_path(), save, env);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    std::map<std::string, bytes> kept;
    expect_kept_and_add(library, kept, "after the first run");

    // A run needs the dump (1 MiB), two reads and the new version with its
    // journal and manifest: leave it room for less and less of that.
    int failed = 0, stored = 0;
    // From 1,212,416 bytes down to 1,040,384 in steps of 4,096 makes 43 runs; the last ones have
    // less room than the dump alone takes.
    for (uint64_t room = (1 << 20) + (160 << 10); room >= (1 << 20) - (8 << 10); room -= 4096) {
        // The two counters add up to the runs done so far, so the pattern's seed rises by one each
        // time and no save repeats.
        write_file(device + "/sram.bin", pattern_bytes(N64_SRAM_BYTES, 2001 + failed + stored));
        // Measured anew each time, because every stored version leaves less space. The assertion
        // below keeps the unsigned subtraction for the filler's size from wrapping round.
        uint64_t free_now = disk.free_bytes();
        ASSERT_GT(free_now, room);
        write_file(dir / "disk/filler", bytes(free_now - room, 0xAA));
        program_result run = run_program(cd64_backup_path(), save, env);
        // Removed before the check, so that only the save run meets the full disk and the next
        // measurement does not count the filler.
        std::filesystem::remove(dir / "disk/filler");
        std::string when = "with " + std::to_string(room) + " bytes free";
        if (run.status == 0) {
            ++stored;
        } else {
            ++failed;
            EXPECT_EQ(run.status, 1) << when;
            EXPECT_NE(run.out.find("No space left on device"), std::string::npos) << when << ":\n"
                                                                                  << run.out;
        }
        program_result checked =
            run_program(cd64_backup_path(), {"check", "--library", library}, env);
        ASSERT_EQ(checked.status, 0) << when << ":\n"
                                     << checked.out << "\nthe run said:\n"
                                     << run.out;
        expect_kept_and_add(library, kept, when);
    }
    // Both outcomes must occur; otherwise the range of room never crossed the point where a run
    // stops fitting.
    EXPECT_GT(failed, 0);
    EXPECT_GT(stored, 0);
}

} // namespace
