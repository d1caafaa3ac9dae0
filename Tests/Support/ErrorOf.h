#pragma once

#include <stdexcept>
#include <typeinfo>

namespace TalvoKit::Testing {

/// The `Error` that `call` throws. When it throws none, a `std::logic_error` saying so fails
/// the test, in GoogleTest and QtTest alike; any other exception passes through.
template <typename Error, typename Call> Error errorOf(Call call) {
    try {
        call();
    } catch (const Error& error) {
        return error;
    }
    throw std::logic_error(std::string("expected an exception of type ") + typeid(Error).name() +
                           ", none was thrown");
}

} // namespace TalvoKit::Testing
