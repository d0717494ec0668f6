// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Saving into a user's file of any kind without leaving it half-written or
// changing what it is. What the target is decides how it is written:
//
// - Nothing there (or a symbolic link to nothing: the file it points to):
//   the bytes go into a temporary file in the target's folder, which takes
//   the name once the download has succeeded and never replaces a file that
//   has appeared there since. A failed or interrupted download leaves no
//   file under the name.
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
// - A kernel file (/proc, /sys, ...) is refused: it cannot hold a save.
// - A name that leads into a loop of symbolic links is refused; a link that
//   another user left in a sticky folder anyone may write (/tmp), whether
//   it is the last name or a folder on the way, is not followed unless the
//   folder's owner owns it, as the kernel's protected_symlinks has it. In
//   a sticky folder others may write, a regular file or FIFO of another
//   user's is refused unless the folder's owner owns it, as the kernel's
//   protected_regular and protected_fifos refuse it to a shell's '>'.
//   These rules hold whatever the kernel's own settings are.
// - A file removed while the download ran is made again under its name,
//   with the mode a new file gets, where its folder can take a file; else
//   the bytes are kept aside, in the temporary folder if their own folder
//   is gone.
//
// The path is walked a name at a time and the kernel follows none of its
// links: each is judged by the rules above and followed by hand, and the
// file opened at the end is the one judged (the same device and inode), or
// the save is refused. Every name is taken relative to the folder's
// descriptor, so a path as long as the system allows works. The system
// calls go through platform/file_calls.h, where a test can fail any one. Where the file system
// can, the temporary has no name at all (O_TMPFILE) until it is put in
// place, so even SIGKILL leaves nothing behind; elsewhere it is named
// .cd64-XXXXXX and removed by the signal cleanup if a signal ends the
// program.

#include <cstdint>
#include <cstdio>

#include "platform/file_error.h"

constexpr int SAVE_PATH_SIZE = 4096;
// A name in the target's folder: the folder's path and a file name.
constexpr int SAVE_KEPT_PATH_SIZE = SAVE_PATH_SIZE + 256;

enum save_target_kind : uint8_t {
    SAVE_TARGET_NONE = 0, // no save open
    SAVE_TARGET_NEW,      // nothing there yet: the temporary takes the name
    SAVE_TARGET_REGULAR,  // an existing regular file, held open from the start
    SAVE_TARGET_DIRECT,   // not a regular file: the stream writes it directly
};

enum save_open_refusal : uint8_t {
    SAVE_OPENED = 0,
    SAVE_CANNOT_OPEN,         // what a plain open for writing would refuse (error says why)
    SAVE_FIFO_WITHOUT_READER, // nothing reads the FIFO: writing would wait for ever
    SAVE_SOCKET,              // a socket cannot be opened as a file
    SAVE_LINK_LOOP,           // the name leads into a loop of symbolic links
    SAVE_NO_TEMPORARY,        // an existing file, but nowhere to receive the bytes first
    SAVE_KERNEL_FILE,         // a file the kernel makes up (/proc, /sys): it keeps no bytes
    SAVE_OTHER_USERS_FILE,    // another user's file or FIFO in a shared sticky folder
    SAVE_TARGET_CHANGED,      // the name led elsewhere when opened than when it was judged
};

// What each refusal says to the user, the one place for its words.
refusal_words save_refusal_words(save_open_refusal refusal);

enum save_commit_outcome : uint8_t {
    SAVE_COMMITTED = 0,
    SAVE_NOT_WRITTEN,  // the bytes could not all be received or written (error says why)
    SAVE_KEPT_ASIDE,   // the target is as it was; the bytes are kept in temp_path
    SAVE_PART_WRITTEN, // the target is partly overwritten; the bytes are kept in temp_path
    SAVE_TARGET_GONE,  // the target was removed meanwhile; the bytes are kept in temp_path
};

// Where the bytes of a save came from, in the words that tell what became
// of them.
enum save_source : uint8_t {
    SAVE_FROM_DOWNLOAD,   // received from the device
    SAVE_FROM_CONVERSION, // an image cd64-rom converted
    SAVE_FROM_SAVE_TOOL,  // a save cd64-save converted, merged or changed
};

// What became of the target and of the bytes, the sentence after "Could
// not write": a printf format naming the target as typed, then (where
// kept) where the bytes are kept. Null where there is nothing more to say.
const char* save_outcome_sentence(save_commit_outcome outcome, bool kept, save_source source);

struct save_target {
    save_target_kind kind;
    int held_fd;             // SAVE_TARGET_REGULAR: the target, open for writing
    int folder_fd;           // the target's folder, -1 when it was reached another way
    int temp_folder_fd;      // where the temporary is: folder_fd, or the temporary folder
    bool temp_beside;        // the temporary is in the target's own folder
    int stream_fd;           // what the stream writes: the temporary, or a direct target
    int stream_error;        // the errno value of the stream's first failed write, or 0
    int64_t stream_position; // the bytes the stream has written
    int error;               // the errno value of the last refusal or failure, 0 for none
    // Set by the caller before the commit: an existing regular file whose
    // bytes differ from those received keeps its old bytes as TARGET~.
    bool keep_previous;
    bool previous_kept;                      // after the commit: they are kept in previous_path
    int previous_error;                      // or why they could not be
    char previous_path[SAVE_KEPT_PATH_SIZE]; // TARGET~ as the path was walked; empty when the
                                             // bytes did not differ
    char path[SAVE_PATH_SIZE];               // the target with its symbolic links followed; may be
                                             // empty for an existing file reached another way
    char leaf[256];                          // the target's name in folder_fd
    char temp_name[256];                 // the temporary's name in temp_folder_fd; empty while it
                                         // has none
    char temp_path[SAVE_KEPT_PATH_SIZE]; // where received bytes were kept, once an outcome
                                         // or abandon_save_target_keeping says so; else empty
};

// Opens target for a save. Returns the stream that is to receive the bytes,
// or null with *refusal saying why (and save->error the errno value where
// there is one); nothing has been changed then.
FILE* open_save_target(const char* target, save_target* save, save_open_refusal* refusal);

// Whether the opened target is the file open as fd (a program's standard
// output named as /dev/stdout).
bool save_target_is(const save_target* save, int fd);

// After a successful download: puts the bytes in place, on disk before it
// returns. Closes received. A signal never finds the target half-written:
// the five signals are held while it is changed.
save_commit_outcome commit_save_target(FILE* received, save_target* save);

// After a failed download: an existing file keeps its contents, a target
// that did not exist is not created, and the temporary goes. Closes
// received.
void abandon_save_target(FILE* received, save_target* save);

// After a failed download whose bytes are still worth having (all of them
// came, but they could not be verified): as abandon_save_target, but the
// bytes are kept under the target's name followed by ".unverified-XXXXXX",
// beside the target or in the temporary folder, a name that cannot be taken
// for the save. Returns whether they were kept, their name in temp_path.
bool abandon_save_target_keeping(FILE* received, save_target* save);
