// SPDX-License-Identifier: GPL-3.0-or-later
// An upload file that turns out shorter than it measured is never padded
// with bytes that were not read: the upload stops with a message.

#include <gtest/gtest.h>

#include <cstdio>

#include "dialogue/card_dialogue.h"
#include "fake_card.h"
#include "job/job_state.h"

namespace {

TEST(ShortUpload, StopsAtTheLastByteReadWithAMessage) {
    install_fake_card();
    job.command_code = CMD_LOAD_EEPROM;
    job.data_file = std::tmpfile();
    std::fwrite("\x01\x02\x03", 1, 3, job.data_file);
    std::rewind(job.data_file);
    job.data_length = 10; // as measured before the file shrank
    job.data_file_name = "short.eep";
    // handshake, command, slow mode, acceptance, the four length echoes, and
    // the answers to the three bytes sent, which the PC does not look at
    card.data_answers = {'R', 'W', 0, 0, 1, 0, 0, 0, 10, 0, 0, 0};

    ::testing::internal::CaptureStdout();
    int result = card_dialogue();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Sending file to CD64 ...\n\nCould not read all of short.eep!\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(card.data_written, (std::vector<uint8_t>{'W', 'B', 2, 0, 0, 0, 0, 0, 10, 1, 2, 3}));
    std::fclose(job.data_file);
    job.data_file = nullptr;
}

} // namespace
