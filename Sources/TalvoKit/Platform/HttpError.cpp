/*
 * Pairs libcurl's failure code with its message.
 */
#include "TalvoKit/Platform/HttpError.h"

#include <curl/curl.h>

namespace TalvoKit {

HttpError::HttpError(int curlCode, const std::string& description)
    : std::runtime_error(description), code(curlCode) {}

bool HttpError::isOversizedResponse() const noexcept {
    // `Engine::finish` also reports a body cut off mid-stream with this code.
    return code == CURLE_FILESIZE_EXCEEDED;
}

} // namespace TalvoKit
