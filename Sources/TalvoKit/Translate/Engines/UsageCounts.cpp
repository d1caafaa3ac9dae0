#include "TalvoKit/Translate/Engines/UsageCounts.h"

#include "TalvoKit/Platform/Text.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

namespace TalvoKit {
namespace {

/// No request costs this many tokens; a count beyond it is a service's mistake.
constexpr double mostTokens = 1e9;

const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

/// The count a value stands for; none when it stands for none.
std::optional<std::int64_t> countOf(const nlohmann::json& value) {
    std::optional<double> number;
    if (value.is_number())
        number = value.get<double>();
    else if (value.is_string())
        number = Text::parseDecimal(Text::trimmed(value.get<std::string>()));
    if (!number || *number < 0 || *number > mostTokens || std::floor(*number) != *number)
        return std::nullopt;
    return static_cast<std::int64_t>(*number);
}

} // namespace

UsageCounts::UsageCounts(const nlohmann::json& body, std::string_view key) : usage_(member(body, key)) {
    impossible_ = usage_ != nullptr && !usage_->is_object();
}

std::int64_t UsageCounts::operator()(std::string_view key, std::string_view within) {
    if (usage_ == nullptr || impossible_)
        return 0;
    const nlohmann::json* object = usage_;
    if (!within.empty()) {
        object = member(*usage_, within);
        if (object == nullptr)
            return 0;
        if (!object->is_object()) {
            impossible_ = true;
            return 0;
        }
    }
    const nlohmann::json* value = member(*object, key);
    if (value == nullptr)
        return 0;
    const auto count = countOf(*value);
    impossible_ = impossible_ || !count;
    return count.value_or(0);
}

} // namespace TalvoKit
