#pragma once

#include <QFrame>
#include <QString>
#include <string>
#include <vector>

class QLabel;
class QToolButton;

namespace DoravIVA {

/// The warnings of the last job behind a disclosure that starts collapsed: the first 30, then a
/// line that counts the rest.
class WarningsPanel : public QFrame {
    Q_OBJECT

public:
    static constexpr std::size_t shownWarnings = 30;

    explicit WarningsPanel(QWidget* parent = nullptr);

    void setWarnings(const std::vector<std::string>& warnings);
    void setExpanded(bool expanded);
    bool isExpanded() const;

    /// "3 avisos", "1 aviso".
    static QString title(std::size_t count);
    /// The lines the panel lists for these warnings.
    static QStringList lines(const std::vector<std::string>& warnings);

    QToolButton* disclosure() const { return disclosure_; }
    QString titleText() const;
    QString listText() const;

private:
    QToolButton* chevron_;
    QToolButton* disclosure_;
    QLabel* list_;
    std::vector<std::string> warnings_;
};

} // namespace DoravIVA
