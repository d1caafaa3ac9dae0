#include "TalvoKit/Platform/ScratchFolder.h"

#include "TalvoKit/Platform/Files.h"

#include <string>

namespace TalvoKit {
namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(std::string_view prefix)
    : path_(Files::temporaryDirectory() / (std::string(prefix) + Files::newUUID())), cleanup_(path_) {
    fs::create_directories(path_);
}

ScratchFolder::ScratchFolder(std::string_view prefix, std::error_code& error)
    : path_(Files::temporaryDirectory() / (std::string(prefix) + Files::newUUID())), cleanup_(path_) {
    fs::create_directories(path_, error);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

} // namespace TalvoKit
