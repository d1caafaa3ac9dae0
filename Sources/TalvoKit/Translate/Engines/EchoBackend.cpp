#include "TalvoKit/Translate/Engines/EchoBackend.h"

#include "TalvoKit/Translate/BlockProtocol.h"

namespace TalvoKit {

TranslationBackend::Reply EchoBackend::send(const std::string& /*system*/, const std::string& prompt,
                                            std::stop_token /*stop*/) const {
    std::string_view blocksPart = prompt;
    if (const auto at = blocksPart.rfind(BlockProtocol::header); at != std::string_view::npos)
        blocksPart.remove_prefix(at + BlockProtocol::header.size());
    // Built like a prompt, so that a line the prompt carried protected comes back protected.
    std::vector<std::pair<long long, std::string>> answer;
    for (const auto& [number, text] : BlockProtocol::split(blocksPart))
        answer.emplace_back(number, "[ES] " + text);
    return BlockProtocol::build(answer);
}

void EchoBackend::preflight(std::stop_token /*stop*/) const {}

} // namespace TalvoKit
