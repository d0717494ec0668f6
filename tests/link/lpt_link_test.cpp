// SPDX-License-Identifier: GPL-3.0-or-later
// The parallel-port link, access by access against a recording port: the
// set-up, the six steps of every byte cycle, and the timed waits, exact at
// both bounds, with nothing sent after a wait runs out.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "fake_parallel_port.h"
#include "link/lpt_link.h"
#include "test_support.h"

namespace {

// The other two ports lie at fixed distances from this one: CONTROL is DATA + 2 and ECR is DATA +
// 0x402.
constexpr uint16_t DATA = 0x378;
constexpr uint16_t CONTROL = 0x37A;
constexpr uint16_t ECR = 0x77A;

// The cycle every routine ends in, around its optional read and write.
std::vector<port_access> cycle(std::optional<uint8_t> read, std::optional<uint8_t> written) {
    // Bit 5 of a PC parallel port's control register turns the data lines to input. 0x26 sets it
    // and 0x04 clears it, so the read has to fall between these two writes and the byte going out
    // has to come after the second.
    std::vector<port_access> steps = {write_of(CONTROL, 0x26)};
    // An absent value adds no access at all, not a zero one. A routine that made a needless read
    // or write would thus fail the comparison. With both values the list has six steps, with
    // neither it has four.
    if (read)
        steps.push_back(read_of(DATA, *read));
    steps.push_back(write_of(CONTROL, 0x04));
    if (written)
        steps.push_back(write_of(DATA, *written));
    // Bit 0 goes up and down again after the data write, so the byte is already on the port when
    // the strobe comes. The closing 0x04 leaves the control register as it was before the strobe.
    steps.push_back(write_of(CONTROL, 0x05));
    steps.push_back(write_of(CONTROL, 0x04));
    return steps;
}

// Puts the wait's entry ahead of a cycle. The list is taken by value, so the insertion changes a
// copy and the caller's own list stays as it was.
std::vector<port_access> after(port_access first, std::vector<port_access> rest) {
    rest.insert(rest.begin(), first);
    return rest;
}

// One starting value of the ECR and the value expected back. The set-up has to keep the low five
// bits and replace the top three with 001, so the written value depends on what was read.
struct setup_case {
    const char* name;
    uint8_t ecr_read;
    uint8_t ecr_written;
};

void PrintTo(const setup_case& c, std::ostream* os) {
    *os << c.name;
}

class LptSetup : public ::testing::TestWithParam<setup_case> {};

// The whole access list is compared, so an extra, absent or misplaced access fails the test as
// surely as a wrong value.
TEST_P(LptSetup, PutsThePortInByteModeThenStrobesFFOut) {
    const setup_case& c = GetParam();
    install_fake_parallel_port();
    // Set after the install and before the set-up, because the first thing the set-up does is read
    // this register.
    parallel_port.ecr = c.ecr_read;
    lpt_setup();
    // The ECR is read before it is written because its low bits are carried over. The control
    // write and the pause come next, before the first cycle starts.
    std::vector<port_access> expected = {read_of(ECR, c.ecr_read), write_of(ECR, c.ecr_written),
                                         write_of(CONTROL, 0x04), wait_of(1)};
    // The cycle follows directly with no status reads in between: the set-up strobes 0xFF out
    // without waiting for the other side to be ready.
    for (const port_access& step : cycle(std::nullopt, 0xFF))
        expected.push_back(step);
    EXPECT_EQ(parallel_port.take(), expected);
}

// Each written value is (read & 0x1F) | 0x20. So 0x15 gives 0x35; 0xFF loses its top two bits and
// gives 0x3F; 0x00 gives 0x20, which shows that bit 5 is set and not just kept.
INSTANTIATE_TEST_SUITE_P(
    EcrValues, LptSetup,
    ::testing::Values(setup_case{.name = "standard_mode", .ecr_read = 0x15, .ecr_written = 0x35},
                      setup_case{.name = "all_ones", .ecr_read = 0xFF, .ecr_written = 0x3F},
                      setup_case{.name = "all_zeros", .ecr_read = 0x00, .ecr_written = 0x20}),
    [](const auto& info) { return info.param.name; });

// Holds a routine call and everything it should do on the port. The callable returns a byte for
// every row, so that routines with and without a result can share one test body.
struct cycle_case {
    const char* name;
    std::function<uint8_t()> call;
    std::vector<port_access> accesses;
    uint8_t result;
};

void PrintTo(const cycle_case& c, std::ostream* os) {
    *os << c.name;
}

class LptByteRoutine : public ::testing::TestWithParam<cycle_case> {};

// Runs one routine on a port that turns ready on the third status read, then checks both the
// returned byte and the complete order of accesses.
TEST_P(LptByteRoutine, WaitsAsItMustThenMakesItsCycle) {
    const cycle_case& c = GetParam();
    install_fake_parallel_port();
    // A value above 1 makes the wait visible: a routine that looked at the status just once, or
    // not at all, would leave a different first entry.
    parallel_port.ready_on_read = 3;
    // 0x77 is none of the bytes sent by the rows, so a result of 0x77 must have come from the port
    // and cannot be the argument handed back.
    parallel_port.data_answers = {0x77};
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(parallel_port.take(), c.accesses);
}

// The rows differ in which optional steps they take. Strobing out has no status entry although the
// port is not ready at first, so it must not wait. Sending and receiving leave out the read or the
// write, and the exchanges have both, the read first. For routines without a result, the comma
// expression makes the call and then yields 0 to fit the callable's type.
INSTANTIATE_TEST_SUITE_P(
    Routines, LptByteRoutine,
    ::testing::Values(cycle_case{.name = "strobe_out_neither_waits_nor_reads",
                                 .call = [] { return lpt_strobe_out(0x57), uint8_t(0); },
                                 .accesses = cycle(std::nullopt, 0x57),
                                 .result = 0},
                      cycle_case{.name = "send_reads_no_data",
                                 .call = [] { return lpt_send_byte(0x5A), uint8_t(0); },
                                 .accesses = after(status_reads(3), cycle(std::nullopt, 0x5A)),
                                 .result = 0},
                      cycle_case{.name = "receive_writes_no_data",
                                 .call = [] { return lpt_receive_byte(); },
                                 .accesses = after(status_reads(3), cycle(0x77, std::nullopt)),
                                 .result = 0x77},
                      cycle_case{.name = "exchange_reads_before_it_writes",
                                 .call = [] { return lpt_exchange_byte(0x5A); },
                                 .accesses = after(status_reads(3), cycle(0x77, 0x5A)),
                                 .result = 0x77},
                      cycle_case{.name = "exchange_wait_reads_before_it_writes",
                                 .call = [] { return lpt_exchange_byte_wait(0x42, nullptr); },
                                 .accesses = after(status_reads(3), cycle(0x77, 0x42)),
                                 .result = 0x77}),
    [](const auto& info) { return info.param.name; });

enum class timed_routine { send_byte, exchange_byte, receive_byte };

// Return values are dropped, since the timed-wait test judges the accesses. A new enumerator needs
// its own case: without one, no port access is made, and its rows fail either on the empty list or
// because the child does not exit.
void call(timed_routine r) {
    switch (r) {
    case timed_routine::send_byte:
        lpt_send_byte(0x5A);
        return;
    case timed_routine::exchange_byte:
        lpt_exchange_byte(0x5A);
        return;
    case timed_routine::receive_byte:
        lpt_receive_byte();
        return;
    }
}

// One row of the timed-wait test. The total is stated per row because receiving allows one more
// read than sending and exchanging do.
struct wait_case {
    const char* name;
    timed_routine routine;
    uint64_t ready_on_read; // 0: never ready
    bool completes;
    uint32_t status_reads; // made in all, whether it completes or times out
};

void PrintTo(const wait_case& c, std::ostream* os) {
    *os << c.name;
}

class LptTimedWait : public ::testing::TestWithParam<wait_case> {};

// Rows that complete are checked through the recorded accesses in this process. Rows that time out
// end the process with code 1, so they run in a child and are checked through its output.
TEST_P(LptTimedWait, AcceptsReadyOnlyWithinItsCountOfReadsAndSendsNothingAfter) {
    const wait_case& c = GetParam();
    install_fake_parallel_port();
    parallel_port.ready_on_read = c.ready_on_read;
    parallel_port.data_answers = {0x77};
    if (c.completes) {
        call(c.routine);
        std::vector<port_access> accesses = parallel_port.take();
        // Stops the test here if nothing was recorded, because front() and back() on an empty
        // vector are undefined.
        ASSERT_FALSE(accesses.empty());
        // A run of status reads is kept as a single entry with a count, so millions of reads
        // compare as one element. It must be the first entry: nothing touches the port before the
        // wait is over.
        EXPECT_EQ(accesses.front(), status_reads(c.status_reads));
        // The value 0x04 is also written in mid-cycle, but as the last access it can only follow
        // the strobe's 0x05. A cycle broken off with the strobe still up would end in 0x05.
        EXPECT_EQ(accesses.back(), write_of(CONTROL, 0x04)) << "the cycle is made whole";
        return;
    }
    scratch_dir dir;
    std::string out = dir / "stdout";
    // The child's record is lost when it exits, so it is told to print a report and its stdout is
    // sent to a file. EXPECT_EXIT itself matches stderr alone, and the empty pattern accepts
    // anything there.
    EXPECT_EXIT(
        {
            std::freopen(out.c_str(), "w", stdout);
            parallel_port.report_at_close = true;
            call(c.routine);
        },
        ::testing::ExitedWithCode(1), "");
    // The comparison is exact, so the child may print nothing beyond the error line and the count
    // of status reads.
    EXPECT_EQ(read_text(out),
              "Error! Timed out!\n" + std::to_string(c.status_reads) + " status reads\n");
}

constexpr uint64_t never = 0;

// Sending and exchanging accept ready up to read 7999999 and give up after 8000000 reads;
// receiving accepts it on read 8000000 and gives up after 8000001. The last read is made in each
// case but comes too late: a send with ready on read 8000000 makes that read and still times out.
// A change to a shared limit would shift one group of rows by one.
INSTANTIATE_TEST_SUITE_P(Bounds, LptTimedWait,
                         ::testing::Values(wait_case{.name = "send_ready_on_read_1",
                                                     .routine = timed_routine::send_byte,
                                                     .ready_on_read = 1,
                                                     .completes = true,
                                                     .status_reads = 1},
                                           wait_case{.name = "send_ready_on_read_7999999",
                                                     .routine = timed_routine::send_byte,
                                                     .ready_on_read = 7999999,
                                                     .completes = true,
                                                     .status_reads = 7999999},
                                           wait_case{.name = "send_ready_on_read_8000000",
                                                     .routine = timed_routine::send_byte,
                                                     .ready_on_read = 8000000,
                                                     .completes = false,
                                                     .status_reads = 8000000},
                                           wait_case{.name = "send_never_ready",
                                                     .routine = timed_routine::send_byte,
                                                     .ready_on_read = never,
                                                     .completes = false,
                                                     .status_reads = 8000000},
                                           wait_case{.name = "exchange_ready_on_read_7999999",
                                                     .routine = timed_routine::exchange_byte,
                                                     .ready_on_read = 7999999,
                                                     .completes = true,
                                                     .status_reads = 7999999},
                                           wait_case{.name = "exchange_ready_on_read_8000000",
                                                     .routine = timed_routine::exchange_byte,
                                                     .ready_on_read = 8000000,
                                                     .completes = false,
                                                     .status_reads = 8000000},
                                           wait_case{.name = "exchange_never_ready",
                                                     .routine = timed_routine::exchange_byte,
                                                     .ready_on_read = never,
                                                     .completes = false,
                                                     .status_reads = 8000000},
                                           wait_case{.name = "receive_ready_on_read_8000000",
                                                     .routine = timed_routine::receive_byte,
                                                     .ready_on_read = 8000000,
                                                     .completes = true,
                                                     .status_reads = 8000000},
                                           wait_case{.name = "receive_ready_on_read_8000001",
                                                     .routine = timed_routine::receive_byte,
                                                     .ready_on_read = 8000001,
                                                     .completes = false,
                                                     .status_reads = 8000001},
                                           wait_case{.name = "receive_never_ready",
                                                     .routine = timed_routine::receive_byte,
                                                     .ready_on_read = never,
                                                     .completes = false,
                                                     .status_reads = 8000001}),
                         [](const auto& info) { return info.param.name; });

// Ready means that bit 7 is clear. 0x80 has only that bit set and counts as busy; 0x7F has all the
// others set and counts as ready, so a test of the whole byte against zero would wait forever or
// time out.
TEST(LptStatus, OnlyBitSevenCounts) {
    install_fake_parallel_port();
    parallel_port.busy_status = 0x80;
    parallel_port.ready_status = 0x7F;
    parallel_port.ready_on_read = 3;
    lpt_send_byte(0x10);
    // Two busy reads and one ready read. A count of 1 would mean that 0x80 had been taken for
    // ready.
    EXPECT_EQ(parallel_port.take().front(), status_reads(3));
}

// Ready comes on read 24000000, far past the limits of the timed routines, and the call must still
// return the answer instead of ending the process. The null pace means there is nothing to call
// between reads.
TEST(LptExchangeWait, WaitsPastAnyBound) {
    install_fake_parallel_port();
    parallel_port.ready_on_read = 3 * 8000000ull;
    parallel_port.data_answers = {0x52};
    EXPECT_EQ(lpt_exchange_byte_wait('B', nullptr), 0x52);
    EXPECT_EQ(parallel_port.take().front(), status_reads(3 * 8000000));
}

// At namespace scope so that the lambda given as the pace needs no capture to reach it.
int paces = 0;

// The handshake paces its wait between two status reads, never after the
// read that shows the CD64 ready.
TEST(LptExchangeWait, CallsItsPaceBetweenEveryTwoStatusReads) {
    install_fake_parallel_port();
    parallel_port.ready_on_read = 5;
    parallel_port.data_answers = {0x52};
    // Start from zero so that a repeated run in the same process does not add to an earlier count.
    paces = 0;
    EXPECT_EQ(lpt_exchange_byte_wait('B', [] { ++paces; }), 0x52);
    EXPECT_EQ(parallel_port.take().front(), status_reads(5));
    // One call for each gap: reads 1-2, 2-3, 3-4 and 4-5. Read 5 shows ready, so no call follows
    // it.
    EXPECT_EQ(paces, 4);
}

// The expected list repeats wait and cycle for each byte. One wait for the whole word followed by
// four cycles would carry the same data but fail here.
TEST(LptWords, TravelMostSignificantByteFirstEachAfterItsOwnWait) {
    install_fake_parallel_port();
    lpt_send_word(0xB4000000);
    std::vector<port_access> expected;
    // The highest byte comes first, so 0xB4 leads. Each byte gives six entries, one for the wait
    // and five for a cycle that writes without reading, which makes 24 for the word.
    for (uint8_t b : {0xB4, 0x00, 0x00, 0x00})
        for (const port_access& step : after(status_reads(1), cycle(std::nullopt, b)))
            expected.push_back(step);
    // Taking the record also empties it. The receive below relies on this: otherwise the data
    // writes of this send would still be there and fail the last check.
    EXPECT_EQ(parallel_port.take(), expected);

    parallel_port.data_answers = {0x00, 0x00, 0x01, 0x02};
    // The first byte received is the highest, so 00 00 01 02 gives 0x00000102.
    EXPECT_EQ(lpt_receive_word(), 0x102u);
    // Control writes are let through, because every receive cycle makes them; just a write to the
    // data port would mean that a byte was sent.
    for (const port_access& a : parallel_port.take())
        EXPECT_FALSE(a.op == port_access::write && a.port == DATA)
            << "a word received sends nothing";
}

} // namespace
