// SPDX-License-Identifier: GPL-3.0-or-later
// Every file call of a save and of cd64-rom convert made to fail in turn:
// for N = 1, 2, ... the Nth call fails with EIO, ENOSPC, EDQUOT or EINTR,
// until a run makes fewer than N calls. A failed run ends with status 1
// and a message that names the file and the reason; an existing target
// keeps its bytes, owner and mode, a new one is not made; no temporary is
// left and no descriptor stays open. A run the fault does not stop writes
// the target whole. EINTR on a read or write is restarted: the run goes on.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "file_call_plan.h"
#include "job/job_state.h"
#include "job/save_file.h"
#include "n64/byte_order.h"
#include "platform/file_error.h"
#include "rom/rom_command_line.h"
#include "rom/rom_convert.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

enum class save_kind {
    new_target,           // nothing under the name
    replaced_by_rename,   // the user's own file, one link: the temporary takes its place
    overwritten_in_place, // a file with a second link: the bytes are copied over it
    unverified_kept,      // a download that failed after all its bytes: they are kept aside
    convert_new,          // cd64-rom convert onto a new name
    convert_existing,     // cd64-rom convert over an existing image
};

struct fault_case {
    const char* name;
    save_kind kind;
    int error;
};

void PrintTo(const fault_case& row, std::ostream* out) {
    *out << row.name;
}

constexpr mode_t OLD_MODE = 0640;

struct scene {
    scratch_dir dir;
    std::string box = dir / "box";
    std::string tmp = dir / "tmp";
    std::string target = box + "/game.sra";
    bytes old_bytes = pattern_bytes(5000, 3);
    bytes new_bytes = pattern_bytes(40000, 4);
    bytes image;

    explicit scene(save_kind kind) {
        fs::create_directory(box);
        fs::create_directory(tmp);
        if (kind == save_kind::convert_new || kind == save_kind::convert_existing) {
            target = box + "/game.v64";
            image = pattern_bytes(0x10000, 5);
            // A native-order image: its first word says so.
            image[0] = 0x80, image[1] = 0x37, image[2] = 0x12, image[3] = 0x40;
            write_file(dir / "in.z64", image);
            new_bytes = in_order(image);
        }
        if (kind != save_kind::new_target && kind != save_kind::convert_new &&
            kind != save_kind::unverified_kept) {
            write_file(target, old_bytes);
            chmod(target.c_str(), OLD_MODE);
        }
        if (kind == save_kind::overwritten_in_place)
            link(target.c_str(), (box + "/second-link").c_str());
    }

    static bytes in_order(bytes native) {
        n64_swap_from_native(n64_byte_order::byte_swapped, native);
        return native;
    }
};

struct run_result {
    int status;
    std::string message;
};

// A save as cd64 makes it, through its job; the unverified kind fails its
// download after the last byte.
run_result run_save(const scene& s, save_kind kind) {
    job.save = {};
    job.data_file = nullptr;
    job.data_length = static_cast<int32_t>(s.new_bytes.size());
    testing::internal::CaptureStdout();
    int status = open_save_file(s.target.c_str());
    if (status == 0) {
        std::fwrite(s.new_bytes.data(), 1, s.new_bytes.size(), job.data_file);
        if (kind == save_kind::unverified_kept) {
            settle_save_file();
            status = 1;
        } else {
            status = finish_save_file();
            if (status == 0)
                report_previous_contents();
        }
    }
    job.save = {};
    return {status, testing::internal::GetCapturedStdout()};
}

run_result run_convert(const scene& s) {
    rom_request request;
    request.subcommand = rom_subcommand::convert;
    request.to = n64_byte_order::byte_swapped;
    request.files = {s.dir / "in.z64", s.target};
    std::ostringstream out, err;
    int status = convert_image(request, out, err);
    return {status, err.str()};
}

bool is_convert(save_kind kind) {
    return kind == save_kind::convert_new || kind == save_kind::convert_existing;
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().string());
    return names;
}

class EveryFileCallFails : public ::testing::TestWithParam<fault_case> {};

TEST_P(EveryFileCallFails, LeavesTheFilesAsTheyWereAndSaysWhy) {
    const fault_case& c = GetParam();
    long runs = 0, calls = 0;
    for (long n = 1;; ++n) {
        scene s(c.kind);
        const char* tmpdir = std::getenv("TMPDIR");
        std::string saved_tmpdir = tmpdir ? tmpdir : "";
        setenv("TMPDIR", s.tmp.c_str(), 1);
        struct stat before {};
        bool existed = stat(s.target.c_str(), &before) == 0;
        int descriptors = open_descriptor_count();
        file_call_plan plan;
        plan.fail_at = n;
        plan.error = c.error;
        run_result r;
        {
            planned_file_calls seam(plan);
            r = is_convert(c.kind) ? run_convert(s) : run_save(s, c.kind);
        }
        if (tmpdir)
            setenv("TMPDIR", saved_tmpdir.c_str(), 1);
        else
            unsetenv("TMPDIR");
        SCOPED_TRACE("call " + std::to_string(n) + " (" + plan.failed + ") failed: " + r.message);
        EXPECT_EQ(open_descriptor_count(), descriptors) << "a descriptor was left open";
        bool fired = !plan.failed.empty();
        bool restarted = c.error == EINTR && (plan.failed == "write" || plan.failed == "pread" ||
                                              plan.failed == "pwrite");
        // What a run leaves beside the target and in the temporary folder:
        // never a temporary, and nothing the message does not name.
        for (const std::string& folder : {s.box, s.tmp}) {
            for (const std::string& name : names_in(folder)) {
                EXPECT_EQ(name.find("/.cd64-"), std::string::npos) << name << " was left behind";
                bool expected = name == s.target || name == s.box + "/second-link" ||
                                (name == s.target + "~" && r.status == 0);
                if (!expected) {
                    EXPECT_NE(r.message.find(name), std::string::npos) << name << " is not named";
                }
            }
        }
        if (c.kind == save_kind::unverified_kept) {
            std::vector<std::string> kept;
            for (const std::string& folder : {s.box, s.tmp})
                for (const std::string& name : names_in(folder))
                    if (name.find(".unverified-") != std::string::npos)
                        kept.push_back(name);
            EXPECT_FALSE(file_exists(s.target));
            if (!fired || restarted) {
                ASSERT_EQ(kept.size(), 1u) << r.message;
            }
            if (kept.size() == 1) {
                EXPECT_EQ(read_file(kept[0]), s.new_bytes);
            } else {
                EXPECT_NE(r.message.find(s.target), std::string::npos);
                EXPECT_NE(r.message.find(file_error_reason(c.error)), std::string::npos);
            }
        } else if (r.status == 0) {
            EXPECT_EQ(read_file(s.target), s.new_bytes);
            if (r.message.find(" are kept in " + s.target + "~.") != std::string::npos) {
                EXPECT_EQ(read_file(s.target + "~"), s.old_bytes);
            }
            if (existed) {
                struct stat after {};
                ASSERT_EQ(stat(s.target.c_str(), &after), 0);
                EXPECT_EQ(after.st_mode, before.st_mode);
                EXPECT_EQ(after.st_uid, before.st_uid);
            }
        } else {
            EXPECT_TRUE(fired) << "an untouched run failed";
            EXPECT_FALSE(restarted) << "an interrupted read or write was not restarted";
            EXPECT_EQ(r.status, 1);
            bool names_a_file =
                r.message.find(s.target) != std::string::npos ||
                (is_convert(c.kind) && r.message.find(s.dir / "in.z64") != std::string::npos);
            EXPECT_TRUE(names_a_file);
            EXPECT_NE(r.message.find(file_error_reason(c.error)), std::string::npos);
            if (existed) {
                struct stat after {};
                ASSERT_EQ(stat(s.target.c_str(), &after), 0);
                EXPECT_EQ(read_file(s.target), s.old_bytes);
                EXPECT_EQ(after.st_mode, before.st_mode);
                EXPECT_EQ(after.st_uid, before.st_uid);
                EXPECT_EQ(after.st_gid, before.st_gid);
            } else {
                EXPECT_FALSE(file_exists(s.target)) << "a failed run made the target";
            }
        }
        if (::testing::Test::HasFailure())
            break;
        ++runs;
        if (!fired) {
            calls = plan.count;
            break;
        }
    }
    RecordProperty("file_calls", static_cast<int>(calls));
    RecordProperty("injected_runs", static_cast<int>(runs - 1));
    std::cout << c.name << ": " << calls << " file calls, " << runs - 1
              << " runs with one failed\n";
    EXPECT_GT(calls, 0);
}

std::vector<fault_case> every_case() {
    struct kind_row {
        const char* name;
        save_kind kind;
    };
    struct error_row {
        const char* name;
        int error;
    };
    static const kind_row kinds[] = {
        {"new_target", save_kind::new_target},
        {"replaced_by_rename", save_kind::replaced_by_rename},
        {"overwritten_in_place", save_kind::overwritten_in_place},
        {"unverified_kept", save_kind::unverified_kept},
        {"convert_new", save_kind::convert_new},
        {"convert_existing", save_kind::convert_existing},
    };
    static const error_row errors[] = {
        {"eio", EIO}, {"enospc", ENOSPC}, {"edquot", EDQUOT}, {"eintr", EINTR}};
    static std::vector<std::string> names;
    std::vector<fault_case> cases;
    names.reserve(std::size(kinds) * std::size(errors));
    for (const kind_row& k : kinds)
        for (const error_row& e : errors) {
            names.push_back(std::string(k.name) + "_" + e.name);
            cases.push_back({.name = names.back().c_str(), .kind = k.kind, .error = e.error});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Saves, EveryFileCallFails, ::testing::ValuesIn(every_case()),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
