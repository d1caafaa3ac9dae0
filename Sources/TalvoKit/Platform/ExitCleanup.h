#pragma once

#include <filesystem>

namespace TalvoKit {

/// Keeps a path we created (a work folder, a temporary output) on a process-wide list for as
/// long as the object lives, so that a program that must exit at once (a second interrupt) can
/// still remove what its owners had no time to remove. Removing the path on the normal ways out
/// stays the owner's business.
class ExitCleanup {
public:
    explicit ExitCleanup(std::filesystem::path path);
    ~ExitCleanup();
    ExitCleanup(const ExitCleanup&) = delete;
    ExitCleanup& operator=(const ExitCleanup&) = delete;

    /// Removes every listed path with all it holds, now. Safe from any thread.
    static void removeAll() noexcept;

private:
    std::filesystem::path path_;
};

} // namespace TalvoKit
