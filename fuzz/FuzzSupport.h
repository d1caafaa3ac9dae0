#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

/// What every fuzz target shares: the input as text, and a check that stops the run with a
/// message when an invariant does not hold, so that libFuzzer keeps the input as a crash.
namespace Fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void check(bool holds, const char* what) {
    if (!holds)
        fail(what);
}

/// Like `check` for two texts that must be equal; prints both, escaped, when they are not.
inline void checkEqual(std::string_view left, std::string_view right, const char* what) {
    if (left == right)
        return;
    const auto show = [](std::string_view text) {
        std::string out;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte == '\\' || byte < 0x20 || byte == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
                out += escaped;
            } else {
                out += c;
            }
        }
        return out;
    };
    std::fprintf(stderr, "left:  %s\nright: %s\n", show(left).c_str(), show(right).c_str());
    fail(what);
}

} // namespace Fuzz
