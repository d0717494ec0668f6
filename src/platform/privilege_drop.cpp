// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/privilege_drop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool capability_sets(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool holds_any_capability() {
    __user_cap_data_struct data[2]{};
    if (!capability_sets(data))
        return true;
    for (const auto& d : data)
        if (d.effective || d.permitted || d.inheritable)
            return true;
    return false;
}

int report(const char* what) {
    std::printf("\nCould not give up the privilege used for port access (%s): %s.\n", what,
                std::strerror(errno));
    return 1;
}

} // namespace

bool running_with_another_users_ids() {
    return getuid() != geteuid() || getgid() != getegid();
}

int drop_privileges_for_good() {
    uid_t real_uid = getuid();
    gid_t real_gid = getgid();
    if (running_with_another_users_ids()) {
        // Group first: once the user id is gone, the group could no longer be changed.
        if (setresgid(real_gid, real_gid, real_gid) != 0)
            return report("group id");
        if (setresuid(real_uid, real_uid, real_uid) != 0)
            return report("user id");
        uid_t r, e, s;
        gid_t rg, eg, sg;
        if (getresuid(&r, &e, &s) != 0 || r != real_uid || e != real_uid || s != real_uid ||
            getresgid(&rg, &eg, &sg) != 0 || rg != real_gid || eg != real_gid || sg != real_gid) {
            errno = EPERM;
            return report("ids still held");
        }
        if (real_uid != 0 && setuid(0) == 0) {
            errno = EPERM;
            return report("root could be regained");
        }
    }

    // A real root user keeps what it ran with; anyone else holds no
    // capability after this, whether it came from a file capability or not.
    if (real_uid != 0 && holds_any_capability()) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct none[2]{};
        if (syscall(SYS_capset, &header, none) != 0)
            return report("capabilities");
        if (holds_any_capability()) {
            errno = EPERM;
            return report("capabilities still held");
        }
    }
    return 0;
}
