#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

/// Keeps API keys out of every message: services sometimes echo the key they were sent.
namespace TalvoKit::SecretMasking {

/// `text` with every run of 8 or more bytes of `secret` (the whole key, a prefix a service quotes,
/// any piece of it) replaced by "***", so that a key that a service echoes never reaches a
/// message or a translation; keys shorter than 8 bytes are left alone.
std::string masked(std::string text, std::string_view secret);

/// An error body as shown in a message: decoded as UTF-8 with repair, every occurrence of
/// `secret` masked, and cut to its first `count` characters.
std::string detail(std::string_view body, std::size_t count, std::string_view secret);

/// Called inside a `catch`: throws the error being handled again, with `secret` masked in its
/// message. A `TranslationError` keeps its fatal flag and an `HttpError` its code; any other
/// error that quotes the secret becomes a non-fatal `TranslationError`; the rest, and
/// `CancellationError`, pass on unchanged.
[[noreturn]] void rethrowMasked(std::string_view secret);

/// The result of `operation()`, masked when it is a text or holds one in `text` (a model's
/// answer that echoes the key), and whatever it throws passes through `rethrowMasked`. Every path
/// of an engine that holds a key runs inside one of these, so no message or answer of it can show
/// the key.
template <typename Operation> decltype(auto) guarded(std::string_view secret, Operation&& operation) {
    using Result = std::invoke_result_t<Operation>;
    try {
        if constexpr (std::is_void_v<Result>) {
            std::forward<Operation>(operation)();
        } else {
            Result result = std::forward<Operation>(operation)();
            if constexpr (std::is_same_v<Result, std::string>)
                result = masked(std::move(result), secret);
            else if constexpr (requires { result.text = std::string(); })
                result.text = masked(std::move(result.text), secret);
            return result;
        }
    } catch (...) {
        rethrowMasked(secret);
    }
}

} // namespace TalvoKit::SecretMasking
