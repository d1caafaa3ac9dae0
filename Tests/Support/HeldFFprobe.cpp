/*
 * Writes a shell script that either blocks on a FIFO or execs the real ffprobe, and offers it as
 * the ffprobe of an otherwise ordinary FFmpeg. The script creates the file "entered" just before
 * it blocks, so a test can wait for that file before it acts.
 */
#include "Support/HeldFFprobe.h"

#include "TalvoKit/Platform/Files.h"

#include <stdexcept>
#include <sys/stat.h>
#include <utility>

namespace TalvoKit::Testing {
namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

} // namespace

HeldFFprobe::HeldFFprobe(fs::path folder, const std::string& heldName) : folder_(std::move(folder)) {
    const auto real = FFmpeg::locate(std::nullopt);
    if (!real)
        throw std::runtime_error("ffprobe is not installed");
    fs::create_directories(folder_);
    // mkfifo fails on a path that exists, and an old "entered" would report a held probe before
    // one has run.
    fs::remove(folder_ / "gate");
    fs::remove(folder_ / "entered");
    if (::mkfifo((folder_ / "gate").c_str(), 0600) != 0)
        throw std::runtime_error("cannot make the gate of the held ffprobe");
    // The name goes unquoted into a case pattern, so it must hold no spaces or shell syntax.
    Files::write(folder_ / "ffprobe", "#!/bin/sh\ncase \"$*\" in *" + heldName + "*)\n  : > " +
                                          quoted(folder_ / "entered") + "\n  cat " +
                                          quoted(folder_ / "gate") + " > /dev/null\nesac\nexec " +
                                          quoted(real->ffprobe) + " \"$@\"\n");
    fs::permissions(folder_ / "ffprobe", fs::perms::owner_all);
}

FFmpeg HeldFFprobe::tools() const {
    FFmpeg tools = *FFmpeg::locate(std::nullopt);
    tools.ffprobe = folder_ / "ffprobe";
    return tools;
}

bool HeldFFprobe::entered() const {
    return fs::exists(folder_ / "entered");
}

} // namespace TalvoKit::Testing
