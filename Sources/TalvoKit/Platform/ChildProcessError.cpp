#include "TalvoKit/Platform/ChildProcessError.h"

#include "TalvoKit/Platform/FileFailure.h"

namespace TalvoKit {

ChildProcessError::ChildProcessError(int error, const std::string& what)
    : std::system_error(error, std::generic_category()),
      message_(what + ": " + FileFailure::reason(error) + ".") {}

} // namespace TalvoKit
