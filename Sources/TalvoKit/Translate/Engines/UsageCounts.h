#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace TalvoKit {

/// The token counts of a service's usage object, read as services write them: a count may be
/// any JSON number ("120", "120.0") or a string holding one ("12"), as some local servers send.
/// A count that cannot be one (negative, fractional, beyond a billion, or no number at all), or
/// a usage that is no object, makes the whole reading impossible: the answer is kept, its cost
/// is unknown. Never throws.
class UsageCounts {
public:
    /// `body` is a parsed success body, which must outlive the reading; `key` names its usage
    /// object.
    UsageCounts(const nlohmann::json& body, std::string_view key);

    /// The count under `key` of the usage object, or of its object `within`; 0 when absent or
    /// when the reading is impossible.
    std::int64_t operator()(std::string_view key, std::string_view within = {});
    /// Whether any count read was impossible.
    bool impossible() const { return impossible_; }

private:
    const nlohmann::json* usage_ = nullptr;
    bool impossible_ = false;
};

} // namespace TalvoKit
