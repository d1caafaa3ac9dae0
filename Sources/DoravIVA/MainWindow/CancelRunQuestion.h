#pragma once

#include <QMessageBox>

class QPushButton;

namespace DoravIVA {

/// The question asked before something would end a running translation: opening or dropping
/// another file, a file handed over by a second launch, closing the window. Keeping the run is
/// the default answer, for Return and Escape alike.
class CancelRunQuestion : public QMessageBox {
    Q_OBJECT

public:
    explicit CancelRunQuestion(QWidget* parent = nullptr);

    /// Asks, modal over `parent`; true when the user chose to cancel the run.
    static bool ask(QWidget* parent);

    QPushButton* cancelRunButton() const { return cancelRun_; }
    QPushButton* keepRunningButton() const { return keepRunning_; }

private:
    QPushButton* cancelRun_;
    QPushButton* keepRunning_;
};

} // namespace DoravIVA
