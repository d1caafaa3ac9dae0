#pragma once

#include "DoravIVA/Model/AppState.h"
#include "DoravIVA/Model/Preferences.h"
#include "TalvoKit/Job/JobResult.h"
#include "TalvoKit/Translate/Engines/TokenUsage.h"

#include <QObject>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace DoravIVA {

/// A list of files translated one after another with the same options, as a season dropped at
/// once. Each file goes through the window's `AppState` as if the user had opened it: its own
/// probe and automatic track pick, then the job; the list only decides what comes next. A file
/// whose pick needs a person (no track chosen by itself, or a Spanish track already there)
/// waits in the list with the reason, and the next file goes on. Pending files can be removed;
/// the current one can be cancelled, and the list goes on with the next. Main thread only.
class Season : public QObject {
    Q_OBJECT

public:
    struct Entry {
        enum class State { pending, running, waiting, done, failed, cancelled };
        std::filesystem::path file;
        State state = State::pending;
        /// Why a file waits, or what made it fail.
        std::string message;
        std::optional<TalvoKit::JobResult> result;

        bool operator==(const Entry&) const = default;
    };

    Season(AppState& state, const Preferences& preferences, QObject* parent = nullptr);

    const std::vector<Entry>& entries() const { return entries_; }
    /// Whether a list is open (running or showing how it ended).
    bool active() const { return !entries_.empty(); }
    /// Whether every file has been dealt with.
    bool ended() const { return active() && !current_ && nextPending() == entries_.size(); }
    /// The tokens of every finished file.
    TalvoKit::TokenUsage totalTokens() const;

    /// Starts a list with `files`, replacing one that has ended; a list still running takes
    /// them at its end.
    void add(const std::vector<std::filesystem::path>& files);
    /// Takes a pending file out of the list; any other is left.
    void remove(std::size_t index);
    /// Stops the file being translated; the list goes on with the next.
    void cancelCurrent();
    /// Forgets the list (after it ended, or to drop what is left of it: the current file goes
    /// on as a single file).
    void clear();

    /// A state's label as the list shows it.
    static std::string label(Entry::State state);

signals:
    void changed();

private:
    enum class Step { loading, working };

    std::size_t nextPending() const;
    void startNext();
    void follow();
    void settle(Entry::State state, std::string message = {},
                std::optional<TalvoKit::JobResult> result = std::nullopt);

    AppState& state_;
    const Preferences& preferences_;
    std::vector<Entry> entries_;
    std::optional<std::size_t> current_;
    Step step_ = Step::loading;
};

} // namespace DoravIVA
