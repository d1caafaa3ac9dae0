#pragma once

#include "TalvoKit/Media/SubtitleTrack.h"

#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace DoravIVA {

class TrackRow;

/// The subtitle tracks of the open file as a list of radio rows. A track that is not text
/// cannot be translated without character recognition: its row is dimmed and cannot be chosen.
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

signals:
    /// The user clicked the row of a text track while the list was enabled.
    void selectionRequested(int64_t index);

private:
    friend class TrackRow;
    void rowClicked(const TalvoKit::SubtitleTrack& track);
    void refreshRadios();

    std::vector<TalvoKit::SubtitleTrack> tracks_;
    std::vector<TrackRow*> rows_;
    std::optional<int64_t> selected_;
    bool disabled_ = false;
    QWidget* frame_;
    QVBoxLayout* rowsLayout_ = nullptr;
};

} // namespace DoravIVA
