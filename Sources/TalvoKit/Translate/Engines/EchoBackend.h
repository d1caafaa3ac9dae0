#pragma once

#include "TalvoKit/Translate/Engines/TranslationBackend.h"

namespace TalvoKit {

/// The offline test engine: answers every block of the prompt with "[ES] " before its text,
/// without contacting anything.
class EchoBackend : public TranslationBackend {
public:
    EchoBackend() = default;

    std::string label() const override { return label_; }
    /// Nothing to check: succeeds at once.
    void preflight(std::stop_token stop) const override;

protected:
    Reply send(const std::string& system, const std::string& prompt, std::stop_token stop) const override;

private:
    std::string label_ = "Prueba (sin traducir)";
};

} // namespace TalvoKit
