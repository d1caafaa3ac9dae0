#pragma once

#include <filesystem>

/// Shows a file in the desktop's file manager. Each platform has its own file.
namespace DoravIVA::FileRevealer {

/// Opens a file-manager window with `file` selected; where the file manager cannot be asked for
/// that, opens the folder that holds it. Returns at once.
void reveal(const std::filesystem::path& file);

} // namespace DoravIVA::FileRevealer
