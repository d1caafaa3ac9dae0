#include "TalvoKit/Platform/HttpError.h"

namespace TalvoKit {

HttpError::HttpError(int curlCode, const std::string& description)
    : std::runtime_error(description), code(curlCode) {}

} // namespace TalvoKit
