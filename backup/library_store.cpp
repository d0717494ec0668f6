// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/library_store.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using json = nlohmann::ordered_json;

namespace {

// Reads errno at the moment of the call, so it has to come before a close or unlink that could
// change it.
std::string errno_text(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// lstat does not follow links, so a dangling link also counts: its name is taken all the same.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A symbolic link to a folder is not a folder here. remove_tree relies on this to remove such a
// link without descending into its target.
bool is_folder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "lib" gives ".", "/lib" gives "/" and "/a/lib" gives "/a".
std::string parent_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A zero pak and an empty md5 are left out; entry_of reads their absence back as the same values,
// so an entry survives the round trip.
json entry_json(const manifest_entry& e) {
    json j;
    j["path"] = e.path;
    j["sha256"] = e.sha256;
    j["size"] = e.size;
    j["kind"] = e.kind;
    if (e.pak)
        j["pak"] = e.pak;
    if (!e.md5.empty())
        j["md5"] = e.md5;
    j["read"] = e.read;
    j["verified"] = e.verified;
    j["flags"] = e.flags;
    j["tool"] = e.tool;
    j["link"] = e.link;
    return j;
}

// Expects a fresh entry, as flags are appended to it. Path, sha256, size and kind are required;
// other members that are absent or of the wrong type are read as empty or zero.
bool entry_of(const json& j, manifest_entry& e, std::string& why) {
    // Each contains test must come before the lookup, because operator[] on a const JSON object
    // may not be used with an absent key. The unsigned test refuses a negative or fractional size.
    if (!j.is_object() || !j.contains("path") || !j["path"].is_string() || !j.contains("sha256") ||
        !j["sha256"].is_string() || !j.contains("size") || !j["size"].is_number_unsigned() ||
        !j.contains("kind") || !j["kind"].is_string()) {
        why = "an entry without its path, sha256, size or kind";
        return false;
    }
    e.path = j["path"].get<std::string>();
    e.sha256 = j["sha256"].get<std::string>();
    e.size = j["size"].get<uint64_t>();
    e.kind = j["kind"].get<std::string>();
    auto text = [&](const char* key) {
        return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
    };
    e.read = text("read");
    e.verified = text("verified");
    e.md5 = text("md5");
    e.tool = text("tool");
    e.link = text("link");
    e.pak = j.contains("pak") && j["pak"].is_number_integer() ? j["pak"].get<int>() : 0;
    if (j.contains("flags") && j["flags"].is_array())
        for (const auto& f : j["flags"])
            if (f.is_string())
                e.flags.push_back(f.get<std::string>());
    // The path is later appended to the game's folder, so "/x" and "../x" are both refused here.
    if (e.path.empty() || e.path.front() == '/' || e.path.find("..") != std::string::npos) {
        why = "an entry whose path leaves its folder: " + e.path;
        return false;
    }
    return true;
}

bool parse_json_file(const std::string& path, json& out, std::string& why) {
    byte_buffer data;
    if (!read_whole_file(path, data, why))
        return false;
    // The last argument turns exceptions off: bad text gives a discarded value, tested below. The
    // top level must be an object because the callers look up members by name.
    out = json::parse(data.begin(), data.end(), nullptr, false);
    if (out.is_discarded() || !out.is_object()) {
        why = path + " is not JSON that cd64-backup wrote";
        return false;
    }
    return true;
}

std::string random_suffix() {
    // Seeded once per process. Six characters out of 36 give 2,176,782,336 names, which makes a
    // clash unlikely but not impossible, so the callers still check for one.
    static std::mt19937_64 generator{std::random_device{}()};
    const char* letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (int i = 0; i < 6; ++i)
        s += letters[generator() % 36];
    return s;
}

// Clears what an interrupted run left behind. A committed file is a second hard link to its
// temporary, so removing the temporary name leaves the committed one intact.
void remove_temporaries(const std::string& folder) {
    for (const std::string& sub : {folder, folder + "/" + saves_folder})
        for (const auto& name : folder_entries(sub))
            if (name.rfind(temporary_prefix, 0) == 0)
                ::unlink((sub + "/" + name).c_str());
}

void remove_tree(const std::string& path) {
    // The names are listed in full before the first removal. Failures are ignored, and then the
    // final rmdir fails too and the folder stays.
    for (const auto& name : folder_entries(path)) {
        std::string child = path + "/" + name;
        if (is_folder(child))
            remove_tree(child);
        else
            ::unlink(child.c_str());
    }
    ::rmdir(path.c_str());
}

} // namespace

bool open_library(const std::string& path, bool create, std::string& why) {
    struct stat st;
    // stat follows links, so the library itself may be a symbolic link to a folder.
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            why = "the library " + path + " is not a folder";
            return false;
        }
        return true;
    }
    // errno still comes from stat. Only a missing path may be created; a denied permission, for
    // one, is reported even when create is set.
    if (errno != ENOENT || !create) {
        why = errno_text("the library " + path + " cannot be opened");
        return false;
    }
    // Makes one level only, so a missing parent folder is an error.
    if (::mkdir(path.c_str(), 0700) != 0) {
        why = errno_text("the library " + path + " cannot be made");
        return false;
    }
    // The new folder's name is stored in its parent, which has to be synced for the name to
    // survive a power loss.
    return fsync_folder(parent_of(path), why);
}

// Closing the descriptor releases the lock. The .lock file stays: if it were removed, two runs
// could each lock a different file of that name.
library_lock::~library_lock() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Call it once per object, since a second call would overwrite fd_. On failure the descriptor may
// stay open until the destructor runs.
bool library_lock::take(const std::string& library, std::string& why) {
    std::string path = library + "/.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        why = errno_text("cannot open " + path);
        return false;
    }
    // LOCK_NB makes a busy lock fail at once instead of waiting for the other run.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        why = errno == EWOULDBLOCK ? "another cd64-backup is storing into " + library +
                                         "; run this one when it has ended"
                                   : errno_text("cannot lock " + path);
        return false;
    }
    return true;
}

// Different names can give the same folder: "A/B" and "A_B" both become "A_B".
std::optional<std::string> safe_folder_name(const std::string& name) {
    std::string out;
    // Read as unsigned, the bytes of UTF-8 text are 0x80 or more and pass through; as signed
    // values they would count as below 0x20.
    for (unsigned char c : name) {
        if (c == '/' || c < 0x20 || c == 0x7F)
            out += '_';
        else
            out += static_cast<char>(c);
    }
    // Without leading dots the result cannot be "." or "..", nor clash with the library's own
    // .lock and .incoming, and game_folders will list it. "../A" becomes ".._A" and then "_A".
    while (!out.empty() && (out.front() == '.' || out.front() == ' '))
        out.erase(out.begin());
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    // The limit counts bytes, not characters.
    if (out.size() > 200)
        out.resize(200);
    // A name made up of dots and spaces leaves nothing, and the caller has to choose another.
    if (out.empty())
        return std::nullopt;
    return out;
}

// A missing manifest is a success with an empty result, which is how a new game's folder starts.
// After a failure the manifest may be partly filled and is not to be used.
bool read_manifest(const std::string& folder, game_manifest& manifest, std::string& why) {
    manifest = {};
    std::string path = folder + "/" + manifest_name;
    if (!exists(path))
        return true;
    json j;
    if (!parse_json_file(path, j, why))
        return false;
    if (j.contains("game") && j["game"].is_string())
        manifest.game = j["game"].get<std::string>();
    if (j.contains("title") && j["title"].is_string())
        manifest.title = j["title"].get<std::string>();
    if (j.contains("save") && j["save"].is_string())
        manifest.save = j["save"].get<std::string>();
    if (j.contains("crcs") && j["crcs"].is_string())
        manifest.crcs = j["crcs"].get<std::string>();
    if (j.contains("dat_name") && j["dat_name"].is_string())
        manifest.dat_name = j["dat_name"].get<std::string>();
    // Reading this as an empty list would let the next write_manifest drop the entries, so it is
    // an error, while the descriptive members above may be missing.
    if (!j.contains("files") || !j["files"].is_array()) {
        why = path + " lists no files";
        return false;
    }
    for (const auto& f : j["files"]) {
        manifest_entry e;
        if (!entry_of(f, e, why)) {
            why = path + ": " + why;
            return false;
        }
        manifest.files.push_back(e);
    }
    return true;
}

// A missing journal and one with an empty list both give true and no entries; finish_journal
// checks for the file to tell them apart.
bool read_journal(const std::string& folder, std::vector<manifest_entry>& entries,
                  std::string& why) {
    entries.clear();
    std::string path = folder + "/" + journal_name;
    if (!exists(path))
        return true;
    json j;
    if (!parse_json_file(path, j, why))
        return false;
    if (!j.contains("files") || !j["files"].is_array()) {
        why = path + " lists no files";
        return false;
    }
    for (const auto& f : j["files"]) {
        manifest_entry e;
        if (!entry_of(f, e, why))
            return false;
        entries.push_back(e);
    }
    return true;
}

// The names come in the folder's own order, hidden ones included. A folder that cannot be opened
// looks the same as an empty one.
std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent* d = ::readdir(dir)) {
        std::string name = d->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

std::vector<std::string> game_folders(const std::string& library) {
    std::vector<std::string> out;
    // Names with a leading dot, such as .incoming, belong to the library itself and are not games.
    for (const auto& name : folder_entries(library))
        if (name.front() != '.' && is_folder(library + "/" + name))
            out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// Owns the OpenSSL context and frees it on each way out of a function. It must not be copied, as
// both copies would free the same pointer. Allocation can fail, so users test context for null
// first.
struct digest_context {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~digest_context() { EVP_MD_CTX_free(context); }
};

std::string hex_of(const unsigned char* digest, unsigned length) {
    std::string out;
    // Room for two digits and the terminating zero; 0x0a is written as "0a", so the text has twice
    // as many characters as the digest has bytes.
    char pair[3];
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        out += pair;
    }
    return out;
}

} // namespace

// Gives 64 hexadecimal digits, or an empty string when the digest fails.
std::string sha256_hex(const byte_buffer& data) {
    digest_context d;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!d.context || EVP_DigestInit_ex(d.context, EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(d.context, data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(d.context, digest, &length) != 1)
        return {};
    return hex_of(digest, length);
}

// Here why gets the bare error text without the path, which the caller adds. hex is set only on
// success, while size may already have changed on failure.
bool sha256_of_file(const std::string& path, std::string& hex, uint64_t& size, std::string& why) {
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    digest_context d;
    if (!d.context || EVP_DigestInit_ex(d.context, EVP_sha256(), nullptr) != 1) {
        ::close(fd);
        why = "the digest cannot be computed";
        return false;
    }
    std::vector<unsigned char> buffer(1 << 20);
    size = 0;
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        // The size is counted from the bytes hashed rather than asked of the file system, so the
        // two results describe the same data.
        size += static_cast<uint64_t>(n);
        EVP_DigestUpdate(d.context, buffer.data(), static_cast<size_t>(n));
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(d.context, digest, &length);
    hex = hex_of(digest, length);
    return true;
}

bool write_new_file(const std::string& path, const byte_buffer& data, std::string& why) {
    // O_EXCL makes the call fail on an existing name, so a file already there is neither replaced
    // nor, in the failure paths below, removed.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = errno_text("cannot make " + path);
        return false;
    }
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            why = errno_text("cannot write " + path);
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Forces the contents to disk before success is told. The file's name is a matter for its
    // folder, and the caller syncs that with fsync_folder.
    if (::fsync(fd) != 0) {
        why = errno_text("cannot write " + path);
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    // Some file systems report a late write error only at close. The descriptor is not closed a
    // second time.
    if (::close(fd) != 0) {
        why = errno_text("cannot write " + path);
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

// Reads at most count bytes from the start; a shorter file is a success with fewer bytes.
bool read_file_start(const std::string& path, size_t count, byte_buffer& data, std::string& why) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = errno_text("cannot read " + path);
        return false;
    }
    struct stat st;
    // The check is made on the open descriptor, so it concerns the very file that is read, even if
    // the path is changed meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "cannot read " + path + ": not a regular file";
        ::close(fd);
        return false;
    }
    data.clear();
    // Bounded by the file's size because read_whole_file passes SIZE_MAX as count.
    data.reserve(std::min(count, static_cast<size_t>(st.st_size)));
    unsigned char buffer[1 << 16];
    while (data.size() < count) {
        // Asks for no more than is still wanted: with count 100 and 40 bytes held, at most 60.
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - data.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = errno_text("cannot read " + path);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        data.insert(data.end(), buffer, buffer + n);
    }
    ::close(fd);
    return true;
}

bool read_whole_file(const std::string& path, byte_buffer& data, std::string& why) {
    // SIZE_MAX is a limit that is not reached, so the reading ends at end of file.
    return read_file_start(path, SIZE_MAX, data, why);
}

// Makes names created, renamed or removed in the folder durable; syncing a file's contents does
// not cover its name.
bool fsync_folder(const std::string& folder, std::string& why) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = errno_text("cannot open the folder " + folder);
        return false;
    }
    int result = ::fsync(fd);
    // close may overwrite errno, so the value from fsync is kept and put back for errno_text.
    int saved = errno;
    ::close(fd);
    if (result != 0) {
        errno = saved;
        why = errno_text("cannot write the folder " + folder);
        return false;
    }
    return true;
}

// Has to succeed before anything is staged, as the other methods work in folder_. The caller
// should hold the library's lock, because this also clears temporaries that another run might
// still need.
bool game_store::open(const std::string& library, const std::string& folder_name,
                      std::string& why) {
    library_ = library;
    folder_ = library + "/" + folder_name;
    if (!is_folder(folder_)) {
        // EEXIST is let through, so a folder made by someone else since the check is no error.
        if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
            why = errno_text("cannot make " + folder_);
            return false;
        }
        if (!fsync_folder(library, why))
            return false;
    }
    std::string saves = folder_ + "/" + saves_folder;
    if (!is_folder(saves)) {
        if (::mkdir(saves.c_str(), 0700) != 0 && errno != EEXIST) {
            why = errno_text("cannot make " + saves);
            return false;
        }
        if (!fsync_folder(folder_, why))
            return false;
    }
    // The manifest comes first, because finish_journal compares the journal with it and adds to
    // it.
    if (!read_manifest(folder_, manifest_, why))
        return false;
    if (!finish_journal(why))
        return false;
    // Done after the journal is settled; if that fails, the temporaries stay where they are.
    remove_temporaries(folder_);
    return true;
}

// Completes a commit that was cut short. If a run ended after linking the first of two files, the
// first matches its digest and is added to the manifest, while the second cannot be opened and is
// dropped.
bool game_store::finish_journal(std::string& why) {
    std::vector<manifest_entry> pending;
    if (!read_journal(folder_, pending, why))
        return false;
    // A journal with an empty list still exists as a file and has to be removed below.
    if (pending.empty() && !exists(folder_ + "/" + journal_name))
        return true;
    // Each file of the journal was complete and fsync'd before the journal
    // named it; the ones in place are listed, the rest were never linked.
    bool changed = false;
    for (const manifest_entry& e : pending) {
        // An entry is already listed when the run ended after writing the manifest but before
        // removing the journal; adding it again would make a duplicate.
        bool listed = std::any_of(manifest_.files.begin(), manifest_.files.end(),
                                  [&](const manifest_entry& m) { return m.path == e.path; });
        if (listed)
            continue;
        std::string hex, reason;
        uint64_t size = 0;
        // Size and digest must both match, so a different file that holds this name is not taken
        // for the journal's.
        if (sha256_of_file(folder_ + "/" + e.path, hex, size, reason) && hex == e.sha256 &&
            size == e.size) {
            manifest_.files.push_back(e);
            changed = true;
        }
    }
    // The manifest is written before the journal goes. A stop between the two only repeats this
    // work at the next open.
    if (changed && !write_manifest(why))
        return false;
    if (::unlink((folder_ + "/" + journal_name).c_str()) != 0 && errno != ENOENT) {
        why = errno_text("cannot remove " + folder_ + "/" + journal_name);
        return false;
    }
    return fsync_folder(folder_, why);
}

// Finds a free name but does not reserve it. The exclusive create or link that follows fails if
// the name has been taken since.
bool game_store::make_temporary_name(std::string& name, std::string& why) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporary_prefix + random_suffix();
        if (!exists(folder_ + "/" + name))
            return true;
    }
    why = "no free temporary name in " + folder_;
    return false;
}

// Digest and size are computed from data, whatever the caller put in the entry. The file keeps its
// temporary name until commit.
bool game_store::stage_bytes(manifest_entry entry, const byte_buffer& data, std::string& why) {
    std::string name;
    if (!make_temporary_name(name, why))
        return false;
    entry.sha256 = sha256_hex(data);
    entry.size = data.size();
    if (!write_new_file(folder_ + "/" + name, data, why))
        return false;
    staged_.push_back({entry, name});
    return true;
}

bool game_store::stage_file(manifest_entry entry, const std::string& source, std::string& why) {
    std::string name;
    if (!make_temporary_name(name, why))
        return false;
    std::string target = folder_ + "/" + name;
    // A hard link puts the file into the game's folder without copying it. Both names then mean
    // the same data, so the source must not be written to afterwards.
    if (::link(source.c_str(), target.c_str()) != 0) {
        // EXDEV means that source is on another file system, where a hard link is impossible, so
        // the contents are copied.
        if (errno != EXDEV) {
            why = errno_text("cannot put " + source + " into " + folder_);
            return false;
        }
        byte_buffer data;
        if (!read_whole_file(source, data, why) || !write_new_file(target, data, why))
            return false;
    }
    // A digest set by the caller is taken as it is, together with the size, so a caller that gives
    // one must give both.
    if (entry.sha256.empty()) {
        std::string reason;
        if (!sha256_of_file(target, entry.sha256, entry.size, reason)) {
            why = "cannot read " + target + ": " + reason;
            return false;
        }
    }
    staged_.push_back({entry, name});
    return true;
}

// Writes and syncs a temporary and renames it over the old file. A reader, or a restart after a
// crash, finds either the old text or the new one in full, and the folder sync makes the rename
// last.
bool game_store::replace_with_text(const char* file_name, const std::string& text,
                                   std::string& why) {
    std::string name;
    if (!make_temporary_name(name, why))
        return false;
    std::string temporary = folder_ + "/" + name;
    if (!write_new_file(temporary, byte_buffer(text.begin(), text.end()), why))
        return false;
    if (::rename(temporary.c_str(), (folder_ + "/" + file_name).c_str()) != 0) {
        why = errno_text("cannot write " + folder_ + "/" + file_name);
        ::unlink(temporary.c_str());
        return false;
    }
    return fsync_folder(folder_, why);
}

// To be called once the final names are chosen: finish_journal looks for the files under the paths
// recorded here.
bool game_store::write_journal(const std::vector<staged>& files, std::string& why) {
    json j;
    j["files"] = json::array();
    for (const staged& s : files)
        j["files"].push_back(entry_json(s.entry));
    return replace_with_text(journal_name, j.dump(2) + "\n", why);
}

// Empty descriptive fields are left out and read back as empty by read_manifest; game is written
// even when empty.
bool game_store::write_manifest(std::string& why) {
    json j;
    j["game"] = manifest_.game;
    if (!manifest_.title.empty())
        j["title"] = manifest_.title;
    if (!manifest_.save.empty())
        j["save"] = manifest_.save;
    if (!manifest_.crcs.empty())
        j["crcs"] = manifest_.crcs;
    if (!manifest_.dat_name.empty())
        j["dat_name"] = manifest_.dat_name;
    j["files"] = json::array();
    for (const manifest_entry& e : manifest_.files)
        j["files"].push_back(entry_json(e));
    return replace_with_text(manifest_name, j.dump(2) + "\n", why);
}

// The first game and title given are kept, while a different save replaces the old one. Empty
// arguments change nothing. This changes memory only; described_ tells commit that there is
// something to write.
void game_store::describe(const std::string& game, const std::string& title,
                          const std::string& save) {
    if (manifest_.game.empty() && !game.empty()) {
        manifest_.game = game;
        described_ = true;
    }
    if (manifest_.title.empty() && !title.empty()) {
        manifest_.title = title;
        described_ = true;
    }
    if (!save.empty() && manifest_.save != save) {
        manifest_.save = save;
        described_ = true;
    }
}

// crcs is set once, but dat_name follows the latest value that is not empty.
void game_store::identify(const std::string& crcs, const std::string& dat_name) {
    if (manifest_.crcs.empty() && !crcs.empty()) {
        manifest_.crcs = crcs;
        described_ = true;
    }
    if (!dat_name.empty() && manifest_.dat_name != dat_name) {
        manifest_.dat_name = dat_name;
        described_ = true;
    }
}

// The order is what makes it recoverable: journal, links, folder syncs, manifest, then removal of
// the journal and the temporaries. A run that ends after the journal is written can be completed
// by finish_journal at the next open.
bool game_store::commit(std::string& why) {
    added_.clear();
    // Without staged files a changed description alone still has to reach the manifest.
    if (staged_.empty()) {
        if (!described_)
            return true;
        described_ = false;
        return write_manifest(why);
    }
    described_ = false;
    // Free names first: none taken by a file, the manifest or another of this run.
    std::vector<std::string> taken;
    for (staged& s : staged_) {
        std::string wish = s.entry.path;
        // The number goes before the extension, so the dot must belong to the file's name: in
        // "a.b/c" it is part of the folder, and the number goes at the end, "a.b/c-2".
        size_t dot = wish.rfind('.');
        size_t slash = wish.rfind('/');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            dot = wish.size();
        std::string candidate = wish;
        // The wish itself is tried first, then numbers from 2. With "saves/a.sav" and
        // "saves/a-2.sav" taken the result is "saves/a-3.sav", as each candidate is built from the
        // wish and not from the last candidate.
        for (int n = 2;; ++n) {
            // The manifest is asked as well as the disk, so a listed name stays reserved even when
            // its file is gone; taken covers files of this run that are not linked yet.
            bool used = exists(folder_ + "/" + candidate) ||
                        std::find(taken.begin(), taken.end(), candidate) != taken.end() ||
                        std::any_of(manifest_.files.begin(), manifest_.files.end(),
                                    [&](const manifest_entry& m) { return m.path == candidate; });
            if (!used)
                break;
            candidate = wish.substr(0, dot) + "-" + std::to_string(n) + wish.substr(dot);
        }
        s.entry.path = candidate;
        taken.push_back(candidate);
    }
    // Must come before the first link, or a file put in place by an interrupted run would be on
    // disk with no record of it.
    if (!write_journal(staged_, why))
        return false;
    bool saves_changed = false;
    for (const staged& s : staged_) {
        std::string temporary = folder_ + "/" + s.temporary;
        std::string target = folder_ + "/" + s.entry.path;
        // link, not rename: a name that has meanwhile come to exist is never replaced.
        if (::link(temporary.c_str(), target.c_str()) != 0) {
            why = errno_text("cannot put " + target + " in place");
            return false;
        }
        // A slash in the path is taken to mean the saves folder, which then needs a sync of its
        // own.
        saves_changed = saves_changed || s.entry.path.find('/') != std::string::npos;
    }
    if (saves_changed && !fsync_folder(folder_ + "/" + saves_folder, why))
        return false;
    // The new names are made durable before the manifest lists them, so that a power loss does not
    // leave it naming files that vanished.
    if (!fsync_folder(folder_, why))
        return false;
    // added_ keeps the entries of this commit with their final paths and is emptied when the next
    // one starts.
    for (const staged& s : staged_) {
        manifest_.files.push_back(s.entry);
        added_.push_back(s.entry);
    }
    // On failure the journal stays in place for the next open.
    if (!write_manifest(why))
        return false;
    ::unlink((folder_ + "/" + journal_name).c_str());
    // The data remains under its final name; this takes away the extra temporary link.
    for (const staged& s : staged_)
        ::unlink((folder_ + "/" + s.temporary).c_str());
    staged_.clear();
    return fsync_folder(folder_, why);
}

// path_ is set only after make has created the folder, so a failed make leaves nothing to remove.
scratch_folder::~scratch_folder() {
    if (!path_.empty())
        remove_tree(path_);
}

bool scratch_folder::make(const std::string& library, std::string& why) {
    // Lying inside the library, the folder is normally on the same file system as the games, and
    // stage_file can then link from it without a copy.
    std::string incoming = library + "/.incoming";
    if (::mkdir(incoming.c_str(), 0700) != 0 && errno != EEXIST) {
        why = errno_text("cannot make " + incoming);
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = incoming + "/run-" + random_suffix();
        // mkdir both tests and claims the name in one step; EEXIST means that it is taken, and
        // another is tried.
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            path_ = candidate;
            return true;
        }
        if (errno != EEXIST) {
            why = errno_text("cannot make " + candidate);
            return false;
        }
    }
    why = "no free scratch folder in " + incoming;
    return false;
}

// Removes the scratch folders of other runs too, so it should be called only while the library's
// lock is held.
void clear_scratch(const std::string& library) {
    std::string incoming = library + "/.incoming";
    for (const auto& name : folder_entries(incoming))
        if (name.rfind("run-", 0) == 0)
            remove_tree(incoming + "/" + name);
}

// 0 gives "1970-01-01T00:00:00Z", whose 20 characters fit the buffer along with the terminating
// zero.
std::string utc_time_text(int64_t unix_seconds) {
    time_t t = static_cast<time_t>(unix_seconds);
    struct tm parts;
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string file_time_text(const std::string& utc_time) {
    std::string out = utc_time;
    // Only the part from the T on is changed: "T07:08:09Z" becomes "T07-08-09Z". A text without a
    // T comes back as it was.
    for (size_t i = out.find('T'); i != std::string::npos && i < out.size(); ++i)
        if (out[i] == ':')
            out[i] = '-';
    return out;
}
