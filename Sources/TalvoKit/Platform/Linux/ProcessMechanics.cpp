/*
 * Linux system calls behind starting a child: the starter makes pipes and watches for the exit,
 * the forked copy prepares itself before exec.
 */
#include "TalvoKit/Platform/ProcessMechanics.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace TalvoKit::ProcessMechanics {

int makeCloseOnExecPipe(std::array<int, 2>& ends) noexcept {
    return ::pipe2(ends.data(), O_CLOEXEC) == 0 ? 0 : errno;
}

void dieWithStarter() noexcept {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Marks the descriptors instead of closing them, so the child can still report a failed exec
// through its error pipe.
void closeOtherDescriptorsOnExec() noexcept {
    ::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
}

// On failure this is -1, which leaves the caller's descriptor closed and makes it look every 50 ms
// instead.
int exitNotice(pid_t pid) noexcept {
    // A pidfd is close-on-exec from birth; kernels before 5.3 have none.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

} // namespace TalvoKit::ProcessMechanics
