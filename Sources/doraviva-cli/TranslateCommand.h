#pragma once

#include "TalvoKit/Core/JobOptions.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace DoravIVA {

/// `doraviva-cli translate [options] VIDEO…`: runs the translation job on each file in turn,
/// with a live progress display, and prints what each run produced.
class TranslateCommand {
public:
    explicit TranslateCommand(CLI::App& app);
    /// 0 when every file succeeded, 130 when interrupted, 1 otherwise.
    int run() const;

private:
    TalvoKit::JobOptions jobOptions() const;

    std::vector<std::filesystem::path> videos_;
    std::string variant_ = "neutro";
    bool stripSDH_ = false;
    bool keepParens_ = false;
    bool defaultTrack_ = false;
    std::string title_ = "Español (traducido)";
    int batchSize_ = 40;
    int concurrency_ = 3;
    int contextLines_ = 4;
    bool noCache_ = false;
    std::optional<std::filesystem::path> output_;
    std::optional<int64_t> track_;
    bool force_ = false;
    std::string from_ = "eng";
    std::string provider_ = "echo";
    bool json_ = false;
};

} // namespace DoravIVA
