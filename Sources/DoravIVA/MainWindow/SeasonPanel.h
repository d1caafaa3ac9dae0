#pragma once

#include "DoravIVA/Model/Season.h"

#include <QFrame>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace DoravIVA {

/// The list of a season above the window's screens: each file with its state (and why it waits
/// or what failed), a button that takes a pending file out and one that cancels the current
/// file; once every file is dealt with, each one's result with its warnings and the total of
/// tokens, and a button that closes the list. Hidden while no list is open.
class SeasonPanel : public QFrame {
    Q_OBJECT

public:
    SeasonPanel(Season& season, QWidget* parent = nullptr);

    /// The text of every row, top to bottom, for tests and screen readers.
    QStringList rowTexts() const;
    QString totalText() const;
    QPushButton* closeButton() const { return close_; }

signals:
    /// The user wants to see this waiting file by itself, to choose its track.
    void openRequested(const std::filesystem::path& file);

private:
    void refresh();
    QWidget* row(std::size_t index, const Season::Entry& entry);

    Season& season_;
    QLabel* title_;
    QVBoxLayout* rows_;
    QLabel* total_;
    QPushButton* close_;
};

} // namespace DoravIVA
