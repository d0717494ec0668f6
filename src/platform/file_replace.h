#pragma once
// Saving into a user's file of any kind without leaving it half-written or
// changing what it is. What the target is decides how it is written:
//
// - Nothing there (or a symbolic link to nothing: the file it points to):
//   the bytes go into a temporary file beside it, which takes the name once
//   complete; an interrupted save leaves no file under the name.
// - An existing regular file: the bytes go into a temporary file first, so
//   a failed download leaves the file as it was. On success the temporary
//   is renamed over it only where that changes nothing else: the file is
//   owned by the effective user, has one link, and the temporary beside it
//   could be given its mode, group, attributes and flags. Otherwise the
//   bytes are copied over the file in place, keeping its owner, mode, links
//   and identity. A folder that cannot be written gets the temporary in the
//   temporary folder ($TMPDIR, else /tmp) instead.
// - Anything else (character or block device, FIFO, terminal) is written
//   directly, as a plain open for writing would. A FIFO with no reader is
//   refused at once rather than waited on.
// - A name that leads into a loop of symbolic links is refused; a link to
//   nothing that another user left in a sticky folder anyone may write
//   (/tmp) is not followed, as the kernel's protected_symlinks has it.
// - A file removed while the download ran is made again under its name.
//
// Temporary files are named .cd64-XXXXXX, short enough beside any name,
// and removed by the signal cleanup if a signal ends the program.

#include <cstdint>
#include <cstdio>

constexpr int SAVE_PATH_SIZE = 4096;

enum save_target_kind : uint8_t {
    SAVE_TARGET_NONE = 0, // no save open
    SAVE_TARGET_NEW,      // nothing there yet: the temporary takes the name
    SAVE_TARGET_REGULAR,  // an existing regular file, held open from the start
    SAVE_TARGET_DIRECT,   // not a regular file: the stream writes it directly
};

enum save_open_refusal : uint8_t {
    SAVE_OPENED = 0,
    SAVE_CANNOT_OPEN,         // what a plain open for writing would refuse
    SAVE_FIFO_WITHOUT_READER, // nothing reads the FIFO: writing would wait for ever
    SAVE_SOCKET,              // a socket cannot be opened as a file
    SAVE_LINK_LOOP,           // the name leads into a loop of symbolic links
    SAVE_NO_TEMPORARY,        // an existing file, but nowhere to receive the bytes first
};

enum save_commit_outcome : uint8_t {
    SAVE_COMMITTED = 0,
    SAVE_NOT_WRITTEN,  // the bytes could not all be received or written
    SAVE_KEPT_ASIDE,   // the target is as it was; the bytes are kept in temp_path
    SAVE_PART_WRITTEN, // the target is partly overwritten; the bytes are kept in temp_path
};

struct save_target {
    save_target_kind kind;
    int held_fd;                    // SAVE_TARGET_REGULAR: the target, open for writing
    bool temp_beside;               // the temporary is in the target's own folder
    char path[SAVE_PATH_SIZE];      // the target with its symbolic links followed; may be
                                    // empty for an existing file reached another way
    char temp_path[SAVE_PATH_SIZE]; // empty when there is no temporary file
};

// Opens target for a save. Returns the stream that is to receive the bytes,
// or null with *refusal saying why; nothing has been changed then.
FILE* open_save_target(const char* target, save_target* save, save_open_refusal* refusal);

// After a successful download: puts the bytes in place, on disk before it
// returns. Closes received. A signal never finds the target half-written:
// the five signals are held while it is changed.
save_commit_outcome commit_save_target(FILE* received, save_target* save);

// After a failed download: an existing file keeps its contents, a new one
// is left holding what was received. Closes received.
void abandon_save_target(FILE* received, save_target* save);
