#pragma once

#include "TalvoKit/Media/SubtitleTrack.h"

#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace DoravIVA {

class TrackRow;

/// The subtitle tracks of the open file as a list of radio rows. A track that is not text
/// cannot be translated without character recognition: its row is dimmed and cannot be chosen.
///
/// Like a group of radio buttons it is one keyboard stop, the chosen row (or the first text row
/// while none is chosen); the arrow keys choose the next or previous text track. Assistive
/// technology reads each row as a radio button, checked when chosen.
class TrackList : public QWidget {
    Q_OBJECT

public:
    explicit TrackList(QWidget* parent = nullptr);

    /// Rebuilds the rows when the tracks differ from the ones shown.
    void setTracks(const std::vector<TalvoKit::SubtitleTrack>& tracks);
    void setSelected(std::optional<int64_t> index);
    std::optional<int64_t> selected() const { return selected_; }
    void setDisabled(bool disabled);
    bool isDisabled() const { return disabled_; }

    /// The row of the track with this index, or null.
    QWidget* row(int64_t index) const;
    /// The row that Tab reaches, or null when no track can be chosen.
    QWidget* tabStop() const;

signals:
    /// The user clicked the row of a text track while the list was enabled.
    void selectionRequested(int64_t index);

private:
    friend class TrackRow;
    void rowClicked(const TalvoKit::SubtitleTrack& track);
    /// Chooses the next text track after `row` in `direction` (+1 down, -1 up) and focuses it.
    void moveFrom(TrackRow* row, int direction);
    void refreshRadios();

    std::vector<TalvoKit::SubtitleTrack> tracks_;
    std::vector<TrackRow*> rows_;
    std::optional<int64_t> selected_;
    bool disabled_ = false;
    QLabel* title_ = nullptr;
    QWidget* frame_;
    QVBoxLayout* rowsLayout_ = nullptr;
};

} // namespace DoravIVA
