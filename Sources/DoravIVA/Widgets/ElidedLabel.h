#pragma once

#include <QLabel>

namespace DoravIVA {

/// A one-line label that shortens its text when it does not fit, by default in the middle, so
/// that the start and the extension of a file name stay in sight. The whole text shows as hover help.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideMiddle);

    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString fullText_;
    Qt::TextElideMode mode_;
};

} // namespace DoravIVA
