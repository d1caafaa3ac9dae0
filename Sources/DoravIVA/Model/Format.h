#pragma once

#include <optional>
#include <string>

/// The two ways the product writes a length of time.
namespace DoravIVA::Format {

/// A media duration as a clock: "12:34" or "1:02:05"; "—" when unknown or not positive.
std::string duration(std::optional<double> seconds);
/// How long a job took: "42 s" or "12 min 34 s".
std::string elapsed(double seconds);

} // namespace DoravIVA::Format
