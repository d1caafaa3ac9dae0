#include "DoravIVA/Model/Season.h"

namespace DoravIVA {
namespace {

using Kind = AppState::Phase::Kind;

} // namespace

Season::Season(AppState& state, const Preferences& preferences, QObject* parent)
    : QObject(parent), state_(state), preferences_(preferences) {
    connect(&state_, &AppState::changed, this, &Season::follow);
}

TalvoKit::TokenUsage Season::totalTokens() const {
    TalvoKit::TokenUsage total;
    for (const auto& entry : entries_)
        if (entry.result)
            total += entry.result->tokens;
    return total;
}

std::string Season::label(Entry::State state) {
    switch (state) {
    case Entry::State::pending:
        return "En espera";
    case Entry::State::running:
        return "Traduciendo";
    case Entry::State::waiting:
        return "Necesita que elijas";
    case Entry::State::done:
        return "Listo";
    case Entry::State::failed:
        return "Falló";
    case Entry::State::cancelled:
        return "Cancelado";
    }
    return {};
}

void Season::add(const std::vector<std::filesystem::path>& files) {
    if (files.empty())
        return;
    if (ended())
        entries_.clear();
    for (const auto& file : files)
        entries_.push_back({.file = file});
    emit changed();
    if (!current_)
        startNext();
}

void Season::remove(std::size_t index) {
    if (index >= entries_.size() || entries_[index].state != Entry::State::pending)
        return;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    emit changed();
}

void Season::cancelCurrent() {
    if (current_ && step_ == Step::working)
        state_.cancel();
}

void Season::clear() {
    entries_.clear();
    current_.reset();
    emit changed();
}

std::size_t Season::nextPending() const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].state == Entry::State::pending)
            return i;
    return entries_.size();
}

void Season::startNext() {
    const std::size_t next = nextPending();
    if (next == entries_.size()) {
        current_.reset();
        emit changed();
        return;
    }
    current_ = next;
    entries_[next].state = Entry::State::running;
    step_ = Step::loading;
    emit changed();
    // The state's own notices during the call are not this file's outcome yet: the phase says
    // it once the call returns.
    const std::size_t file = next;
    current_.reset();
    state_.load(entries_[file].file, preferences_);
    current_ = file;
    if (state_.phase().kind != Kind::inspecting)
        settle(Entry::State::failed, state_.phase().message);
}

void Season::follow() {
    if (!current_)
        return;
    const auto& phase = state_.phase();
    if (step_ == Step::loading) {
        if (phase.kind == Kind::failed) {
            settle(Entry::State::failed, phase.message);
        } else if (phase.kind == Kind::ready) {
            if (!state_.selectedTrack()) {
                settle(
                    Entry::State::waiting,
                    "No hay una pista en inglés para elegir sola: abrí el archivo y elegí la pista a mano.");
            } else if (state_.info() &&
                       state_.info()->spanishStatus() == TalvoKit::MediaInfo::SpanishStatus::full) {
                settle(Entry::State::waiting,
                       "Ya tiene una pista en español: abrilo y activá «Traducir igual» "
                       "si querés traducirlo de todos modos.");
            } else {
                step_ = Step::working;
                const std::size_t file = *current_;
                current_.reset();
                state_.start(preferences_);
                current_ = file;
                if (state_.phase().kind != Kind::working)
                    settle(Entry::State::failed, state_.phase().message);
            }
        }
        return;
    }
    switch (phase.kind) {
    case Kind::finished:
        settle(Entry::State::done, {}, state_.result());
        break;
    case Kind::failed:
        settle(Entry::State::failed, phase.message);
        break;
    case Kind::ready:
    case Kind::idle:
        settle(Entry::State::cancelled);
        break;
    case Kind::inspecting:
    case Kind::working:
        break;
    }
}

void Season::settle(Entry::State state, std::string message, std::optional<TalvoKit::JobResult> result) {
    Entry& entry = entries_[*current_];
    entry.state = state;
    entry.message = std::move(message);
    entry.result = std::move(result);
    current_.reset();
    emit changed();
    // The next file starts from the event loop, once everyone has seen this outcome.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!current_)
                startNext();
        },
        Qt::QueuedConnection);
}

} // namespace DoravIVA
