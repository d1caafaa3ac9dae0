#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;

namespace DoravIVA {

/// The screen after a failure: the message, selectable and scrollable, and the ways out.
class EncodingPicker;

class FailureView : public QWidget {
    Q_OBJECT

public:
    explicit FailureView(QWidget* parent = nullptr);

    void setMessage(const QString& message);
    void setCanRetry(bool canRetry);

    QLabel* messageLabel() const { return message_; }
    QPushButton* settingsButton() const { return settings_; }
    QPushButton* retryButton() const { return retry_; }
    QPushButton* resetButton() const { return reset_; }
    /// Shown only for a subtitle file whose encoding could not be told.
    EncodingPicker* encodingPicker() const { return encoding_; }

signals:
    void retryRequested();
    void resetRequested();
    void settingsRequested();

private:
    QLabel* message_;
    QScrollArea* scroll_;
    QPushButton* settings_;
    QPushButton* retry_;
    QPushButton* reset_;
    EncodingPicker* encoding_;
};

} // namespace DoravIVA
