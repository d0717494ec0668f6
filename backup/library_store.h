// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The library a backup keeps: one folder per game, holding its ROM once per
// distinct MD5, saves/ with one file per distinct save, and manifest.json,
// which lists every file with its SHA-256, size, kind, when it was read, how
// it was verified, the tool's version and the link.
//
// Nothing is ever deleted or replaced. A file is written to a temporary
// (".tmp-" and six characters) and fsync'd; the files of one run are then
// named in a journal (".pending.json"), linked into place under names that
// are free, and the manifest is written last, through a temporary renamed
// over it, each step fsync'd with its folder. A run killed at any moment
// leaves the library as it was, or with the new files complete and listed:
// in the manifest, or still in the journal, which the next run that stores
// into the folder finishes.

#include "backup/byte_compare.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* manifest_name = "manifest.json";
inline constexpr const char* journal_name = ".pending.json";
inline constexpr const char* temporary_prefix = ".tmp-";
inline constexpr const char* saves_folder = "saves";

struct manifest_entry {
    std::string path;   // relative to the game folder: "saves/2026-12-25T21-40-03Z.sra"
    std::string sha256; // lower-case hex
    uint64_t size = 0;
    std::string kind;               // "rom", or a save kind's name ("sram", "pak" with pak set)
    int pak = 0;                    // 1 to 4 for a controller pak
    std::string read;               // UTC, "2026-12-25T21:40:03Z"
    std::string verified;           // how: see verification_text
    std::vector<std::string> flags; // "blank", "bad"
    std::string md5;                // a ROM's, upper-case hex
    std::string tool;               // "cd64-backup 1.0.0"
    std::string link;               // "card", "lpt"
};

struct game_manifest {
    std::string game;     // the name the folder was made from
    std::string title;    // the header's title and game code, when read
    std::string save;     // the save kind last backed up: a kind's name, or "none"
    std::string crcs;     // the header's CRCs, "XXXXXXXX XXXXXXXX": which game this is
    std::string dat_name; // the game's name in a DAT, when one named its dump
    std::vector<manifest_entry> files;
};

// The library folder, made with mode 0700 when it is not there (its parent
// must be). Returns false with why set.
bool open_library(const std::string& path, bool create, std::string& why);

// Holds the library's lock (".lock", flock) for the life of the object, so
// that two runs never store into one library at once.
class library_lock {
  public:
    library_lock() = default;
    ~library_lock();
    library_lock(const library_lock&) = delete;
    library_lock& operator=(const library_lock&) = delete;
    bool take(const std::string& library, std::string& why);

  private:
    int fd_ = -1;
};

// A name made safe for a folder: no '/', no control characters, no leading
// dot, not empty (null then), at most 200 bytes.
std::optional<std::string> safe_folder_name(const std::string& name);

// The manifest of the folder (empty when it has none yet). False with why
// for one that cannot be read or is no manifest.
bool read_manifest(const std::string& folder, game_manifest& manifest, std::string& why);

// The entries of the folder's journal (none without one).
bool read_journal(const std::string& folder, std::vector<manifest_entry>& entries,
                  std::string& why);

// The names in folder, "." and ".." left out, in the order the folder gives
// them; none when it cannot be opened.
std::vector<std::string> folder_entries(const std::string& folder);

// The folders of the library that hold a game (every folder not hidden), sorted.
std::vector<std::string> game_folders(const std::string& library);

// The SHA-256 of bytes, or of a file's bytes (false when unreadable).
std::string sha256_hex(const byte_buffer& data);
bool sha256_of_file(const std::string& path, std::string& hex, uint64_t& size, std::string& why);

// Writes bytes to path (a new file, never an existing one) and fsyncs it.
bool write_new_file(const std::string& path, const byte_buffer& data, std::string& why);
bool read_whole_file(const std::string& path, byte_buffer& data, std::string& why);
// The first count bytes of a file (fewer when it is shorter).
bool read_file_start(const std::string& path, size_t count, byte_buffer& data, std::string& why);
bool fsync_folder(const std::string& folder, std::string& why);

// One run's additions to a game folder.
class game_store {
  public:
    // Opens (and makes, fsync'ing the library) the folder, finishes a
    // journal an earlier run left, and removes its temporaries.
    bool open(const std::string& library, const std::string& folder_name, std::string& why);
    const std::string& folder() const { return folder_; }
    const game_manifest& manifest() const { return manifest_; }
    // Names the game and its save kind in the manifest (written at commit).
    void describe(const std::string& game, const std::string& title, const std::string& save);
    // Names the cartridge the folder is of: its header's CRCs, and its name
    // in a DAT when one knows its dump (empty when none does).
    void identify(const std::string& crcs, const std::string& dat_name);

    // Stages a file for the entry: bytes written to a temporary, or source
    // (a complete file on the same file system) linked there. The entry's
    // path is a wish ("saves/2026-12-25T21-40-03Z.sra"): a free name is
    // chosen from it at commit. sha256 and size are filled in for bytes.
    bool stage_bytes(manifest_entry entry, const byte_buffer& data, std::string& why);
    bool stage_file(manifest_entry entry, const std::string& source, std::string& why);

    // Puts every staged file in place and writes the manifest. False with
    // why when something could not be written: what was put in place is then
    // listed in the journal, which the next run finishes.
    bool commit(std::string& why);
    // The entries the last commit added, with the names they were given.
    const std::vector<manifest_entry>& added() const { return added_; }

  private:
    struct staged {
        manifest_entry entry;
        std::string temporary; // name in the folder
    };
    bool make_temporary_name(std::string& name, std::string& why);
    // Puts text in the game's folder as file_name, whole or not at all: a
    // new temporary renamed over it, and the folder synced.
    bool replace_with_text(const char* file_name, const std::string& text, std::string& why);
    bool write_journal(const std::vector<staged>& files, std::string& why);
    bool write_manifest(std::string& why);
    bool finish_journal(std::string& why);

    std::string library_;
    std::string folder_;
    game_manifest manifest_;
    std::vector<staged> staged_;
    std::vector<manifest_entry> added_;
    bool described_ = false;
};

// Files in the library's scratch folder (".incoming/RUN"), made for one run
// and removed at its end.
class scratch_folder {
  public:
    ~scratch_folder();
    bool make(const std::string& library, std::string& why);
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The library's scratch folders left by runs that were stopped (the caller
// holds the lock).
void clear_scratch(const std::string& library);

// When the run began, in UTC: for the manifest "2026-12-25T21:40:03Z", for a
// file name "2026-12-25T21-40-03Z".
std::string utc_time_text(int64_t unix_seconds);
std::string file_time_text(const std::string& utc_time);
