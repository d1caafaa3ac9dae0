#pragma once

#include "TalvoKit/Job/JobOptions.h"
#include "TalvoKit/Job/TranslationJob.h"
#include "TalvoKit/Translate/Engines/EngineConfiguration.h"
#include "doraviva-cli/EngineOptions.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace DoravIVA {

class InterruptWatcher;

class Preferences;

/// `doraviva-cli translate [options] FILE…`: runs the translation job on each video or subtitle
/// file in turn, with a live progress display, and prints what each run produced. `-` alone
/// translates standard input to standard output, and everything else then goes to standard
/// error. Engine and job options come from the settings the application stores; a flag given
/// on the command line overrides its setting for this run only, and nothing is ever written back.
class TranslateCommand {
public:
    explicit TranslateCommand(CLI::App& app);
    /// The status of a run that wrote every output but left some line in English.
    static constexpr int untranslatedStatus = 3;

    /// 0 when every file succeeded with every line translated, `untranslatedStatus` when every
    /// file was written but some line stayed in English, 130 when interrupted, 1 otherwise.
    int run(InterruptWatcher& interrupts, const std::stop_token& stop) const;

private:
    TalvoKit::JobOptions jobOptions(const Preferences& preferences, const TalvoKit::Provider& provider) const;
    /// The text of --instructions: as given, or the file named after "@". Fails with a message.
    std::optional<std::string> instructions() const;
    /// Standard input to standard output, with the statuses of `run`.
    int runPipe(const TalvoKit::TranslationJob& job, InterruptWatcher& interrupts,
                const std::stop_token& stop) const;
    /// Prints, per file and in total, what a run would send and receive; sends nothing.
    int runEstimate(const std::function<TalvoKit::TranslationJob(const std::filesystem::path&)>& jobFor,
                    const std::stop_token& stop) const;
    /// Whether the user gave this option on the command line.
    static bool given(const CLI::Option* option);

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
    bool overwrite_ = false;
    std::string from_ = "eng";
    bool json_ = false;
    bool sidecar_ = false;
    std::optional<std::string> format_;
    std::optional<std::string> encoding_;
    std::optional<std::filesystem::path> glossary_;
    bool brief_ = false;
    bool noBrief_ = false;
    std::optional<std::string> instructions_;
    bool estimate_ = false;
    bool keepBreaks_ = false;
    int maxLine_ = 42;
    int maxLines_ = 2;
    bool condense_ = false;

    CLI::Option* variantOption_ = nullptr;
    CLI::Option* stripSDHOption_ = nullptr;
    CLI::Option* keepParensOption_ = nullptr;
    CLI::Option* defaultTrackOption_ = nullptr;
    CLI::Option* titleOption_ = nullptr;
    CLI::Option* batchSizeOption_ = nullptr;
    CLI::Option* concurrencyOption_ = nullptr;
    CLI::Option* noCacheOption_ = nullptr;
    CLI::Option* sidecarOption_ = nullptr;
    CLI::Option* keepBreaksOption_ = nullptr;
    CLI::Option* maxLineOption_ = nullptr;
    CLI::Option* maxLinesOption_ = nullptr;
    CLI::Option* condenseOption_ = nullptr;
    std::unique_ptr<EngineOptions> engine_;
};

} // namespace DoravIVA
