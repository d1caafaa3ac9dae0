#pragma once

#include <array>
#include <sys/types.h>

/// The few mechanics of starting and watching a child that differ between POSIX systems, for
/// the process runner (Posix/ChildProcess.cpp). One file per system implements them
/// (Linux/ProcessMechanics.cpp); everything else about running a child is plain POSIX.
namespace TalvoKit::ProcessMechanics {

/// Makes a pipe whose two ends are close-on-exec from birth, so that a child started by another
/// thread at that moment cannot inherit them. Returns 0, or the errno of the failure.
int makeCloseOnExecPipe(std::array<int, 2>& ends) noexcept;

/// In the forked child, before exec: asks the system to kill the child when the thread that
/// started it goes away (a no-op where the system cannot). Async-signal-safe.
void dieWithStarter() noexcept;

/// In the forked child, before exec: marks every descriptor above standard error close-on-exec,
/// those other code opened without the flag too. Async-signal-safe.
void closeOtherDescriptorsOnExec() noexcept;

/// A close-on-exec descriptor that becomes readable once `pid` has ended, so that a wait can
/// sleep until then; -1 where the system has none (the runner then looks now and then).
int exitNotice(pid_t pid) noexcept;

} // namespace TalvoKit::ProcessMechanics
