#pragma once

#include <string>

namespace CLI {
class App;
}

namespace DoravIVA {

/// `doraviva-cli key set PROVIDER` stores a key read from standard input (without echo on a
/// terminal) in the secret store; `doraviva-cli key clear PROVIDER` removes it. Keys are
/// never taken from the command line, where they would end up in the shell's history.
class KeyCommand {
public:
    explicit KeyCommand(CLI::App& app);
    int run() const;

private:
    CLI::App* set_ = nullptr;
    CLI::App* clear_ = nullptr;
    std::string provider_;
};

} // namespace DoravIVA
