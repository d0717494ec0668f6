// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the parts of a save share, inside the platform (file_replace.h is
// what the rest of the program sees): the walk of a path under the rules
// for shared folders (file_path_rules.cpp), the temporary and the stream
// into it (file_temporary.cpp), and the commit (file_commit.cpp).

#include <cstddef>
#include <sys/stat.h>

#include "platform/file_replace.h"

constexpr size_t NAME_SIZE = 256; // a file name and its terminator

// --- paths and the rules for shared folders ---

bool copy_path(char* into, const char* from, size_t size = SAVE_PATH_SIZE);
// The folder a name is in, as open would look it up.
bool folder_of(const char* path, char* folder);
bool join_path(char* into, size_t size, const char* folder, const char* name);

// What fs.protected_regular and fs.protected_fifos refuse to an open that
// may create: another user's file or FIFO in a shared sticky folder whose
// owner does not own it either.
bool planted_by_another_user(const struct stat& file, const struct stat& folder);

struct walked_path {
    int folder;                // the last folder: readable where it may be, else O_PATH
    char leaf[NAME_SIZE];      // the last name in it; empty for a path that ends in '/'
    char path[SAVE_PATH_SIZE]; // the path as walked, its links followed, for messages
    bool exists;               // something is at leaf: leaf_info is what the rules saw
    bool kernel_link;          // leaf is a link the kernel makes up (/proc/self/fd/N)
    struct stat leaf_info;
};

// Walks path a name at a time from "/" or the working folder, never letting
// the kernel follow a link: each link on the way, the last name's too, is
// followed by hand, and only where the rule for shared folders allows it.
// A folder part of the path is the folder it was judged to be, or the walk
// judges its name again. With whole_is_folder the last name is a folder
// too and leaf is left empty. Returns 0, or an errno value (ELOOP for a
// loop, EACCES for a link the rule does not follow).
int walk_path(const char* path, bool whole_is_folder, walked_path* walked);

// $TMPDIR, else /tmp.
const char* temporary_folder();
// The temporary folder, walked as a target's path is; -1 with errno.
int open_temporary_folder();

void close_descriptor(int* fd);

// --- the temporary and the stream into it ---

// A private (0600) temporary in folder, and the stream to it; save's
// stream_fd and temp_folder_fd say where it is. Null with save->error.
FILE* make_temporary(int folder, save_target* save);
// The stream that writes fd through the file calls, recording the first
// failure in save->stream_error; closing it closes fd.
FILE* stream_over(int fd, save_target* save);
void remove_temporary(save_target* save);
// Gives the unnamed temporary the name `name` in folder.
bool link_unnamed(int fd, int folder, const char* name);
// Gives the unnamed temporary a fresh name from prefix and label, which
// the signal cleanup removes until disarmed.
bool name_unnamed(int fd, int folder, const char* prefix, const char* label, char* name);
void disarm_signal_temp();
// Gives the file fd holds another name, a fresh .cd64-XXXXXX in folder,
// without the signal cleanup: for a second name of a file that has one.
bool give_fresh_name(int fd, int folder, char* name);
// A file of no name in folder, -1 where there can be none.
int make_unnamed_file(int folder);
// Copies every byte of from over the start of to (not synced).
bool copy_all(int from, int to);
// The file fd holds, opened again for reading: -1 where it may not be read.
int reopen_for_reading(int fd);
// 0 when a and b hold the same bytes, 1 when they differ, -1 when they
// could not be read.
int compare_bytes(int a, int b);
// Keeps the received bytes under a name of their own, beside the target or
// else in the temporary folder, and says where in save->temp_path. False
// when nowhere would take them.
bool keep_temporary(save_target* save, const char* label);

extern const char TEMP_PREFIX[];
extern const char KEPT_UNVERIFIED[];
extern const char KEPT_RECEIVED[];
