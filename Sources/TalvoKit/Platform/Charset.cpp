#include "TalvoKit/Platform/Charset.h"

#include <climits>
#include <memory>
#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/ustring.h>

namespace TalvoKit::Charset {
namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

struct DetectorCloser {
    void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

Converter open(std::string_view name) {
    const std::string terminated(name);
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(terminated.c_str(), &status));
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

} // namespace

std::optional<std::string> knownName(std::string_view name) {
    if (name.empty())
        return std::nullopt;
    const auto converter = open(name);
    if (!converter)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const char* internal = ucnv_getName(converter.get(), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // The MIME or IANA name reads better than ICU's internal one ("ibm-5348_P100-1997").
    status = U_ZERO_ERROR;
    const char* standard = ucnv_getStandardName(internal, "MIME", &status);
    if (U_FAILURE(status) || standard == nullptr) {
        status = U_ZERO_ERROR;
        standard = ucnv_getStandardName(internal, "IANA", &status);
    }
    return std::string(U_SUCCESS(status) && standard != nullptr ? standard : internal);
}

std::optional<std::string> decode(std::string_view bytes, std::string_view name) {
    const auto converter = open(name);
    if (!converter || bytes.size() > INT32_MAX / 2)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // Stop at the first sequence the encoding does not define instead of replacing it.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::u16string units(bytes.size() * 2 + 2, u'\0');
    const auto length = ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()),
                                      bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    int32_t needed = 0;
    u_strToUTF8(nullptr, 0, &needed, units.data(), length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return std::nullopt;
    status = U_ZERO_ERROR;
    std::string out(static_cast<size_t>(needed), '\0');
    u_strToUTF8(out.data(), needed, nullptr, units.data(), length, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return out;
}

std::vector<Guess> guesses(std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_FAILURE(status) || bytes.size() > INT32_MAX)
        return {};
    ucsdet_setText(detector.get(), bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status))
        return {};
    std::vector<Guess> out;
    for (int32_t k = 0; k < count; ++k) {
        UErrorCode matchStatus = U_ZERO_ERROR;
        const char* name = ucsdet_getName(matches[k], &matchStatus);
        const int confidence = ucsdet_getConfidence(matches[k], &matchStatus);
        if (U_SUCCESS(matchStatus) && name != nullptr && knownName(name))
            out.push_back({name, confidence});
    }
    return out;
}

} // namespace TalvoKit::Charset
