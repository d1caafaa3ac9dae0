#pragma once

#include "TalvoKit/Job/JobOptions.h"
#include "TalvoKit/Job/TranslationJob.h"
#include "TalvoKit/Translate/Engines/EngineConfiguration.h"
#include "doraviva-cli/EngineOptions.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace CLI {
class App;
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
    /// Tells how the translation of one file failed, on standard error and in its JSON line.
    void reportFailure(const std::filesystem::path& video, const std::exception& error, bool cancelled) const;
    /// Standard input to standard output, with the statuses of `run`.
    int runPipe(const TalvoKit::TranslationJob& job, InterruptWatcher& interrupts,
                const std::stop_token& stop) const;
    /// Prints, per file and in total, what a run would send and receive; sends nothing.
    int runEstimate(const std::function<TalvoKit::TranslationJob(const std::filesystem::path&)>& jobFor,
                    const std::stop_token& stop) const;

    std::vector<std::filesystem::path> videos_;
    // The job flags: none when not given, so that the stored setting stands.
    std::optional<std::string> variant_;
    std::optional<bool> stripSDH_;
    std::optional<bool> keepParens_;
    std::optional<bool> defaultTrack_;
    std::optional<std::string> title_;
    std::optional<int> batchSize_;
    std::optional<int> concurrency_;
    std::optional<int> contextLines_;
    std::optional<bool> noCache_;
    std::optional<bool> sidecar_;
    std::optional<std::string> from_;
    // The choices of this run alone.
    std::optional<std::filesystem::path> output_;
    std::optional<int64_t> track_;
    bool force_ = false;
    bool overwrite_ = false;
    bool json_ = false;
    std::optional<std::string> format_;
    std::optional<std::string> encoding_;
    std::optional<std::filesystem::path> glossary_;
    std::optional<bool> brief_;
    std::optional<std::string> instructions_;
    bool estimate_ = false;
    std::optional<bool> keepBreaks_;
    std::optional<int> maxLine_;
    std::optional<int> maxLines_;
    std::optional<bool> condense_;
    std::unique_ptr<EngineOptions> engine_;
};

} // namespace DoravIVA
