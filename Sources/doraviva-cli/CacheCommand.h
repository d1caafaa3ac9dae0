#pragma once

#include <filesystem>
#include <vector>

namespace CLI {
class App;
}

namespace DoravIVA {

/// `doraviva-cli cache clear [FILE…]` empties the translation cache: all of it, as the
/// application's «Vaciar caché» does, or only what was kept for the given sources.
class CacheCommand {
public:
    explicit CacheCommand(CLI::App& app);
    int run() const;

private:
    std::vector<std::filesystem::path> sources_;
};

} // namespace DoravIVA
