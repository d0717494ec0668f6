// SPDX-License-Identifier: GPL-3.0-or-later
// The card link's timed waits are counts of status reads, exact at both
// bounds; these run the real routines against a counting card.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fake_card.h"
#include "link/card_link.h"
#include "test_support.h"

namespace {

// Two bases are tried so that the offset is shown to follow the base: 0x310 + 2 = 0x312 and 0x330
// + 2 = 0x332. The second check expects just its own pair, so installing the fake must start a new
// list of opened ports.
TEST(CardLinkPorts, StatusPortIsTwoAboveTheDataPort) {
    install_fake_card(0x310);
    EXPECT_EQ(card.opened_ports, (std::vector<uint16_t>{0x310, 0x312}));
    install_fake_card(0x330);
    EXPECT_EQ(card.opened_ports, (std::vector<uint16_t>{0x330, 0x332}));
}

enum class routine { send_byte, exchange_byte };

// The exchange's answer is dropped, since the wait tests look at counts. For a send, 0x5A must
// equal the data answer set by the test, so that the echo matches at once.
void call(routine r) {
    if (r == routine::send_byte)
        card_send_byte(0x5A);
    else
        card_exchange_byte(0x5A);
}

// One row of the timed-wait test. The two routines give up after different counts, so each row
// states its own total instead of deriving it from a shared limit.
struct wait_case {
    const char* name;
    routine r;
    uint64_t done_on_read; // 0: the card never reports done
    bool completes;
    uint64_t status_reads; // made in all, whether it completes or times out
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of a dump of its bytes.
void PrintTo(const wait_case& c, std::ostream* os) {
    *os << c.name;
}

class CardLinkTimedWait : public ::testing::TestWithParam<wait_case> {};

// A completing row runs in this process and is judged by the fake's own counter. A row that times
// out ends the process, so it runs in a child and is judged by the text the child leaves behind.
TEST_P(CardLinkTimedWait, AcceptsDoneOnlyWithinItsCountOfReads) {
    const wait_case& c = GetParam();
    // The fake is one global object shared by the tests, so it is installed first and the row's
    // setting is made on the fresh card.
    install_fake_card();
    card.done_on_read = c.done_on_read;
    if (c.completes) {
        card.data_answers = {0x5A}; // the echo of the byte sent, or the exchange's answer
        call(c.r);
        EXPECT_EQ(card.status_reads, c.status_reads);
        return;
    }
    // EXPECT_EXIT can match only what the child writes to stderr, and the timeout message goes to
    // stdout. The child therefore sends stdout to a file that the parent reads afterwards.
    scratch_dir dir;
    std::string out = dir / "stdout";
    // The statement runs in a child process, so changes it makes to the card are lost to the
    // parent. That is why the counts come back as a printed report, switched on inside the child.
    // The empty pattern accepts whatever is on stderr; the exit code must be 1.
    EXPECT_EXIT(
        {
            std::freopen(out.c_str(), "w", stdout);
            card.report_at_close = true;
            call(c.r);
        },
        ::testing::ExitedWithCode(1), "");
    // The whole text is compared, so the error line must come first and the report second. Zero
    // data reads shows that a wait that ran out does not go on to fetch a byte.
    EXPECT_EQ(read_text(out), "Error! Timed out!\nstatus reads " + std::to_string(c.status_reads) +
                                  ", data reads 0\n");
}

constexpr uint64_t never = 0;

// The limits differ by one. A send still accepts done on read 8000000 and gives up after 8000001
// reads; an exchange accepts it up to read 7999999 and gives up after 8000000. In both, the last
// read is made but its answer no longer counts: a send with done on read 8000001 makes that read
// and still times out. Giving both routines one common loop would break rows on one side.
INSTANTIATE_TEST_SUITE_P(Bounds, CardLinkTimedWait,
                         ::testing::Values(wait_case{.name = "send_done_on_read_1",
                                                     .r = routine::send_byte,
                                                     .done_on_read = 1,
                                                     .completes = true,
                                                     .status_reads = 1},
                                           wait_case{.name = "send_done_on_read_7999999",
                                                     .r = routine::send_byte,
                                                     .done_on_read = 7999999,
                                                     .completes = true,
                                                     .status_reads = 7999999},
                                           wait_case{.name = "send_done_on_read_8000000",
                                                     .r = routine::send_byte,
                                                     .done_on_read = 8000000,
                                                     .completes = true,
                                                     .status_reads = 8000000},
                                           wait_case{.name = "send_done_on_read_8000001",
                                                     .r = routine::send_byte,
                                                     .done_on_read = 8000001,
                                                     .completes = false,
                                                     .status_reads = 8000001},
                                           wait_case{.name = "send_never_done",
                                                     .r = routine::send_byte,
                                                     .done_on_read = never,
                                                     .completes = false,
                                                     .status_reads = 8000001},
                                           wait_case{.name = "exchange_done_on_read_7999999",
                                                     .r = routine::exchange_byte,
                                                     .done_on_read = 7999999,
                                                     .completes = true,
                                                     .status_reads = 7999999},
                                           wait_case{.name = "exchange_done_on_read_8000000",
                                                     .r = routine::exchange_byte,
                                                     .done_on_read = 8000000,
                                                     .completes = false,
                                                     .status_reads = 8000000},
                                           wait_case{.name = "exchange_never_done",
                                                     .r = routine::exchange_byte,
                                                     .done_on_read = never,
                                                     .completes = false,
                                                     .status_reads = 8000000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two status values are complements: 0x01 has just bit 0 set and means busy, 0xFE has all the
// other bits set and means done. A routine that compared the whole byte with zero would never see
// 0xFE as done.
TEST(CardLinkStatus, OnlyBitZeroCounts) {
    install_fake_card();
    card.busy_status = 0x01;
    card.done_status = 0xFE;
    card.done_on_read = 3;
    card.data_answers = {0x77};
    EXPECT_EQ(card_exchange_byte(0x10), 0x77);
    // Two busy reads and the one that shows done; ending sooner would mean that 0x01 was taken for
    // done.
    EXPECT_EQ(card.status_reads, 3u);
}

TEST(CardLinkSendByte, ReadsBackOnceWhenTheEchoMatchesTwiceWhenItDiffers) {
    install_fake_card();
    card.data_answers = {0x5A};
    card_send_byte(0x5A);
    EXPECT_EQ(card.data_reads, 1u);

    card.data_answers = {0xA5, 0x00};
    card_send_byte(0x5A);
    EXPECT_EQ(card.data_reads, 2u);
    // Both sends are in this list because the card is not installed again between them. One 0x5A
    // for each shows that a differing echo does not make the routine write the byte again.
    EXPECT_EQ(card.data_written, (std::vector<uint8_t>{0x5A, 0x5A}));
}

TEST(CardLinkWords, TravelMostSignificantByteFirst) {
    install_fake_card();
    card.data_answers = {0xB4, 0x00, 0x00, 0x00}; // each byte echoed
    card_send_word(0xB4000000);
    EXPECT_EQ(card.data_written, (std::vector<uint8_t>{0xB4, 0x00, 0x00, 0x00}));

    // A fresh card empties the list of written bytes, so the four zeros checked below belong to
    // the receive alone.
    install_fake_card();
    card.data_answers = {0x00, 0x00, 0x01, 0x02};
    // The first byte in is the highest: 00 00 01 02 gives 0x00000102. The reverse order would give
    // 0x02010000.
    EXPECT_EQ(card_receive_word(), 0x102u);
    // Receiving also writes: a zero goes out for each of the four bytes taken in.
    EXPECT_EQ(card.data_written, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00}));
}

// Done comes on read 24000000, three times the 8000000 reads after which the timed exchange gives
// up. The null pace shows that the wait also works with nothing to call between reads.
TEST(CardLinkExchangeWait, WaitsPastAnyBound) {
    install_fake_card();
    card.done_on_read = 3 * 8000000ull;
    card.data_answers = {0x52};
    EXPECT_EQ(card_exchange_byte_wait('W', nullptr), 0x52);
    EXPECT_EQ(card.status_reads, 3 * 8000000ull);
}

// Kept at namespace scope so that the lambda passed as the pace can count without capturing
// anything.
int paces = 0;

// The handshake paces its wait between two status reads, never after the
// read that shows the card done.
TEST(CardLinkExchangeWait, CallsItsPaceBetweenEveryTwoStatusReads) {
    install_fake_card();
    card.done_on_read = 5;
    card.data_answers = {0x52};
    // Cleared here so that the count is right even if the test is run more than once in a process.
    paces = 0;
    EXPECT_EQ(card_exchange_byte_wait('W', [] { ++paces; }), 0x52);
    EXPECT_EQ(card.status_reads, 5u);
    // Five reads have four gaps between them. A fifth call would mean a pace after the read that
    // showed done, or before the first read.
    EXPECT_EQ(paces, 4);
}

} // namespace
