// Linux: the calling thread's capabilities through capget and capset (one thread's, not the process's).
#include "tests/support/posix/lost_capability.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace oblivar::test {

namespace {

// Sets the capability in the calling thread's effective set (on) or clears it; false where it
// can't (raising needs it in the permitted set).
bool set_effective(int capability, bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    const unsigned word = static_cast<unsigned>(capability) / 32, bit = 1u << (static_cast<unsigned>(capability) % 32);
    if (!(data[word].permitted & bit)) return false;
    if (on)
        data[word].effective |= bit;
    else
        data[word].effective &= ~bit;
    return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

scoped_lost_capability::scoped_lost_capability(int capability) : capability_(capability) {
    lost_ = set_effective(capability, false);
}

scoped_lost_capability::~scoped_lost_capability() {
    if (lost_) set_effective(capability_, true);
}

}  // namespace oblivar::test
