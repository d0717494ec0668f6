// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Root's private folder and a folder everyone may write, for the tests in
// which user 65534 plants links where root's runs write.

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace shared_scene_test {

constexpr uid_t NOBODY = 65534;

// Root's private folder with its secret, and a folder everyone may write.
struct shared_scene {
    std::string shared, private_dir, secret;
    bytes secret_bytes = pattern_bytes(777, 90);

    explicit shared_scene(const std::string& work)
        : shared(work + "shared"), private_dir(work + "private"), secret(private_dir + "/secret") {
        std::filesystem::create_directory(shared);
        chmod(shared.c_str(), 01777);
        std::filesystem::create_directory(private_dir);
        chmod(private_dir.c_str(), 0700);
        write_file(secret, secret_bytes);
        chmod(secret.c_str(), 0600);
        chmod(work.c_str(), 0755);
    }

    // The secret and its folder are as they were.
    ::testing::AssertionResult untouched() const {
        if (read_file(secret) != secret_bytes)
            return ::testing::AssertionFailure() << "root's secret was written";
        if (files_in(private_dir) != std::vector<std::string>{"secret"})
            return ::testing::AssertionFailure() << "a file was made in root's private folder";
        return ::testing::AssertionSuccess();
    }
};

inline bytes native_image() {
    bytes image = pattern_bytes(0x10000, 91);
    image[0] = 0x80, image[1] = 0x37, image[2] = 0x12, image[3] = 0x40;
    return image;
}

} // namespace shared_scene_test
