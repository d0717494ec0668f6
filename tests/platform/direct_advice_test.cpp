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
constexpr bool can_inject = true;

// From here on ioperm fails with error, and every other call goes through.
bool make_ioperm_fail_with(int error) {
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
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
#else
constexpr bool can_inject = false;
bool make_ioperm_fail_with(int) {
    return false;
}
#endif

// In a dying child: the direct driver's open for the card at 0x320, with
// ioperm failing with error; ends with status 1 when the open said no.
[[noreturn]] void open_with_ioperm_failing(int error, const std::string& out) {
    if (!std::freopen(out.c_str(), "w", stdout) || !make_ioperm_fail_with(error))
        std::_Exit(2);
    const uint16_t ports[] = {0x320, 0x322};
    int result = direct_port_driver.open("", ports, 2);
    std::fflush(stdout);
    std::_Exit(result == 1 ? 1 : 3);
}

const std::string privilege_advice =
    "Port access needs root or the CAP_SYS_RAWIO capability; under Secure Boot the kernel's "
    "lockdown refuses it even to root.\n"
    "Without the hardware, CD64_IO=sim:DIR or CD64_IO=socket:PATH reach a simulated CD64 "
    "instead.\n";
const std::string no_ioperm_advice =
    "This kernel has no ioperm: it was built without I/O port access, so no privilege helps "
    "here.\n"
    "CD64_IO=sim:DIR or CD64_IO=socket:PATH reach a simulated CD64 instead.\n";

struct advice_case {
    const char* name;
    int error;
    std::string advice;
};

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
    EXPECT_EXIT(open_with_ioperm_failing(c.error, out), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_text(out), "\nCould not get access to I/O ports 0x320, 0x322: " +
                                  std::string(std::strerror(c.error)) + ".\n" + c.advice);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, DirectAccessRefused,
    ::testing::Values(
        advice_case{.name = "not_permitted", .error = EPERM, .advice = privilege_advice},
        advice_case{.name = "access_denied", .error = EACCES, .advice = privilege_advice},
        advice_case{.name = "kernel_without_ioperm", .error = ENOSYS, .advice = no_ioperm_advice}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
