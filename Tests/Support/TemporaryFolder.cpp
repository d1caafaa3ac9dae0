/*
 * Gives a test a uniquely named folder that lives exactly as long as the object.
 */
#include "Support/TemporaryFolder.h"

#include "TalvoKit/Platform/Files.h"

#include <system_error>

namespace TalvoKit::Testing {

TemporaryFolder::TemporaryFolder()
    : path_(Files::temporaryDirectory() / ("talvokit-test-" + Files::newUUID())) {
    std::filesystem::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder() {
    // The error is taken as a code because an exception leaving a destructor would end the
    // program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TemporaryFolder::write(std::string_view name, std::string_view content) const {
    Files::write(path_ / name, content);
    return path_ / name;
}

} // namespace TalvoKit::Testing
