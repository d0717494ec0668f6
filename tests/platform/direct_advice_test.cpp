// SPDX-License-Identifier: GPL-3.0-or-later
// What the direct driver tells a user whose kernel refuses ioperm, by the
// reason it gives. The reason is injected with a seccomp filter in a child,
// so every row runs on any x86-64 Linux, root or not, ioperm or not.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include "platform/port_driver.h"
#include "test_support.h"

namespace {

#if defined(__x86_64__)
// Makes the direct driver's open fail with a chosen errno and compares everything it prints with
// the advice for that error and kind of port. Each table row passes its error and claims to a
// child, which sends stdout to a file, installs the filter and calls open; the parent reads the
// file once the child has ended. An installed filter cannot be taken off again, so it must stay in
// a process that ends. Where can_inject is false, the rows are skipped.
constexpr bool can_inject = true;

// From here on ioperm fails with error, and every other call goes through.
bool make_ioperm_fail_with(int error) {
    // The two numbers that end a jump say how many instructions to skip when it matches and when
    // it does not. Another architecture falls through to the first ALLOW, because call numbers
    // differ between architectures. On x86-64, ioperm falls through to the ERRNO return, and any
    // other call skips it to the last ALLOW. The errno travels in the low 16 bits.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ioperm, 0, 1),
        BPF_STMT(BPF_RET | BPF_K,
                 SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof *filter), filter};
    // Without no_new_privs, a process lacking CAP_SYS_ADMIN may not install a filter, so this call
    // has to succeed first.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
#else
constexpr bool can_inject = false;
bool make_ioperm_fail_with(int) {
    return false;
}
#endif

const port_claim card_at_0x320[] = {{0x320, PORT_ROLE_DATA}, {0x322, PORT_ROLE_STATUS}};
// The expected message names the ports in the order of the claims.
const port_claim parallel_port[] = {{0x378, PORT_ROLE_DATA},
                                    {0x379, PORT_ROLE_STATUS},
                                    {0x37A, PORT_ROLE_CONTROL},
                                    {0x77A, PORT_ROLE_EXTENDED_CONTROL}};

// In a dying child: the direct driver's open of the claims, with ioperm
// failing with error; ends with status 1 when the open said no.
[[noreturn]] void open_with_ioperm_failing(int error, const port_claim* claims, int count,
                                           const std::string& out) {
    // Output goes to a file because a death test captures only stderr. Status 2 marks a failed
    // setup, apart from the driver's answer.
    if (!std::freopen(out.c_str(), "w", stdout) || !make_ioperm_fail_with(error))
        std::_Exit(2);
    int result = direct_port_driver.open("", claims, count);
    // _Exit does not flush stdio, so without this the message could be lost with the buffer.
    std::fflush(stdout);
    // Only a result of 1 becomes status 1. Anything else, including a successful open, ends with 3
    // and fails the test.
    std::_Exit(result == 1 ? 1 : 3);
}

const std::string privilege_advice =
    "Port access needs root or the CAP_SYS_RAWIO capability; under Secure Boot the kernel's "
    "lockdown refuses it even to root.\n";
const std::string no_ioperm_advice =
    "This kernel has no ioperm: it was built without I/O port access, so no privilege helps "
    "here.\n";
// A parallel port is also reached through ppdev, with neither.
const std::string ppdev_advice = "CD64_IO=ppdev reaches the parallel port through /dev/parport0 "
                                 "instead, with neither root nor ioperm.\n";
const std::string simulated_advice = "Without the hardware, CD64_IO=sim:DIR or CD64_IO=socket:PATH "
                                     "reach a simulated CD64 instead.\n";

struct advice_case {
    const char* name;
    int error;
    bool parallel_port;
    std::string advice;
};

// GoogleTest finds this by argument type and prints the row's name instead of its bytes.
void PrintTo(const advice_case& c, std::ostream* os) {
    *os << c.name;
}

class DirectAccessRefused : public ::testing::TestWithParam<advice_case> {};

TEST_P(DirectAccessRefused, GivesTheAdviceThatFitsTheReason) {
    if (!can_inject)
        GTEST_SKIP() << "the direct driver reaches ports only on x86 Linux";
    const advice_case& c = GetParam();
    scratch_dir dir;
    std::string out = dir / "stdout";
    const port_claim* claims = c.parallel_port ? parallel_port : card_at_0x320;
    // Must match the length of the array chosen above.
    int count = c.parallel_port ? 4 : 2;
    // The empty pattern accepts any stderr text, so only the exit status counts here.
    EXPECT_EXIT(open_with_ioperm_failing(c.error, claims, count, out), ::testing::ExitedWithCode(1),
                "");
    std::string ports = c.parallel_port ? "0x378, 0x379, 0x37A, 0x77A" : "0x320, 0x322";
    // The whole text is compared, so a missing, extra or misplaced piece of advice fails. For
    // EPERM the first line ends in strerror's "Operation not permitted" and a full stop.
    EXPECT_EQ(read_text(out), "\nCould not get access to I/O ports " + ports + ": " +
                                  std::string(std::strerror(c.error)) + ".\n" + c.advice);
}

// EPERM and EACCES share the privilege advice, while ENOSYS gets the text about the kernel. The
// parallel port rows add the ppdev advice between that and the simulator's.
INSTANTIATE_TEST_SUITE_P(
    Reasons, DirectAccessRefused,
    ::testing::Values(advice_case{.name = "not_permitted",
                                  .error = EPERM,
                                  .parallel_port = false,
                                  .advice = privilege_advice + simulated_advice},
                      advice_case{.name = "access_denied",
                                  .error = EACCES,
                                  .parallel_port = false,
                                  .advice = privilege_advice + simulated_advice},
                      advice_case{.name = "kernel_without_ioperm",
                                  .error = ENOSYS,
                                  .parallel_port = false,
                                  .advice = no_ioperm_advice + simulated_advice},
                      advice_case{.name = "parallel_port_not_permitted",
                                  .error = EPERM,
                                  .parallel_port = true,
                                  .advice = privilege_advice + ppdev_advice + simulated_advice},
                      advice_case{.name = "parallel_port_on_a_kernel_without_ioperm",
                                  .error = ENOSYS,
                                  .parallel_port = true,
                                  .advice = no_ioperm_advice + ppdev_advice + simulated_advice}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
