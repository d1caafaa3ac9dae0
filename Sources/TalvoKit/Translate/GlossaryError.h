#pragma once

#include "TalvoKit/Platform/Error.h"

namespace TalvoKit {

/// A glossary file that cannot be used as it is: its message names the file and the line, and
/// what to change in it.
class GlossaryError : public Error {
public:
    using Error::Error;
};

} // namespace TalvoKit
