#pragma once

#include "DoravIVA/Model/AppState.h"
#include "DoravIVA/Model/Preferences.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QScrollArea;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace DoravIVA {

class ElidedLabel;
class GlossaryPanel;
class Notice;
class OptionsPanel;
class ResultPanel;
class ToggleSwitch;
class TrackList;
class WarningsPanel;

/// The screen of an open video: its header, the track to translate, the options, the outcome of
/// the last job and a footer that starts, follows or closes the job. While a job runs every
/// control that would change it is disabled.
class JobView : public QWidget {
    Q_OBJECT

public:
    JobView(AppState& state, Preferences& preferences, QWidget* parent = nullptr);

    /// Folds the advanced options and the warnings, as a newly shown panel has them.
    void collapse();
    /// Puts the keyboard focus where the work starts: on the chosen track, else on
    /// "Traducir al español".
    void focusFirstControl();

    ElidedLabel* fileName() const { return fileName_; }
    QLabel* fileDetails() const { return fileDetails_; }
    QToolButton* closeButton() const { return close_; }
    TrackList* trackList() const { return tracks_; }
    QLabel* subtitleSummary() const { return subtitleSummary_; }
    Notice* spanishNotice() const { return notice_; }
    /// The word after a cancel; hidden until one.
    Notice* cancelledNotice() const { return cancelled_; }
    ToggleSwitch* forceSwitch() const { return force_; }
    OptionsPanel* optionsPanel() const { return options_; }
    GlossaryPanel* glossaryPanel() const { return glossary_; }
    ResultPanel* resultPanel() const { return result_; }
    WarningsPanel* warningsPanel() const { return warnings_; }
    QLabel* stageLabel() const { return stageLabel_; }
    ElidedLabel* detailLabel() const { return detailLabel_; }
    QProgressBar* progressBar() const { return progress_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* elapsedLabel() const { return elapsed_; }
    QPushButton* revealButton() const { return reveal_; }
    QPushButton* anotherButton() const { return another_; }
    QLabel* engineSummary() const { return summary_; }
    QPushButton* startButton() const { return start_; }

    /// "1 pista de subtítulos", "2 pistas de subtítulos".
    static QString trackCount(std::size_t count);
    /// The small line under the file name: size, duration and track count; for a subtitle file,
    /// size and `subtitleFileSummary`.
    static QString details(const TalvoKit::MediaInfo& info);
    /// What stands for the track list of a subtitle file: "SubRip  ·  1234 subtítulos  ·  inglés".
    static QString subtitleFileSummary(const TalvoKit::SubtitleTrack& track);

protected:
    bool focusNextPrevChild(bool next) override;

signals:
    void startRequested();
    void cancelRequested();
    void resetRequested();

private:
    void refresh();
    void refreshSummary();
    void setNotice(std::optional<TalvoKit::MediaInfo::SpanishStatus> status);
    void showCancelled(bool show);
    /// What Tab visits now, in reading order.
    QList<QWidget*> tabStops() const;
    QWidget* makeHeader();
    QWidget* makeFooter();

    AppState& state_;
    Preferences& preferences_;

    ElidedLabel* fileName_ = nullptr;
    QLabel* fileDetails_ = nullptr;
    QToolButton* close_ = nullptr;

    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    AppState::Phase::Kind shownPhase_ = AppState::Phase::Kind::idle;
    TrackList* tracks_ = nullptr;
    QLabel* subtitleSummary_ = nullptr;
    Notice* notice_ = nullptr;
    Notice* cancelled_ = nullptr;
    std::optional<TalvoKit::MediaInfo::SpanishStatus> noticeStatus_;
    ToggleSwitch* force_ = nullptr;
    OptionsPanel* options_ = nullptr;
    GlossaryPanel* glossary_ = nullptr;
    ResultPanel* result_ = nullptr;
    WarningsPanel* warnings_ = nullptr;

    QStackedWidget* footer_ = nullptr;
    QWidget* workingFooter_ = nullptr;
    QLabel* stageLabel_ = nullptr;
    ElidedLabel* detailLabel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QWidget* finishedFooter_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QPushButton* reveal_ = nullptr;
    QPushButton* another_ = nullptr;
    QWidget* readyFooter_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* start_ = nullptr;
};

} // namespace DoravIVA
