/*
 * Sorts transfer failures by the stored CURLcode alone; the description only feeds what().
 */
#include "TalvoKit/Platform/HttpError.h"

#include <curl/curl.h>

namespace TalvoKit {

HttpError::HttpError(int curlCode, const std::string& description)
    : std::runtime_error(description), code(curlCode) {}

bool HttpError::isOversizedResponse() const noexcept {
    return code == CURLE_FILESIZE_EXCEEDED;
}

bool HttpError::isStall() const noexcept {
    // libcurl gives this code for any callback abort, so a cancelled request must not surface as
    // an HttpError carrying it.
    return code == CURLE_ABORTED_BY_CALLBACK;
}

bool HttpError::isNoConnection() const noexcept {
    return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
           code == CURLE_COULDNT_RESOLVE_PROXY;
}

} // namespace TalvoKit
