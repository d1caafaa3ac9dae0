/*
 * Folds and unfolds a list of warnings under a header that counts them. The checked state of
 * disclosure_ is the one record of whether the list is open: clicks and setExpanded both change
 * it, and its toggled signal leads back to setExpanded, which brings the arrow, the title and the
 * list's visibility in line. setWarnings stores the warnings, fills the label and then refreshes
 * the header through that same method.
 */
#include "DoravIVA/JobPanel/WarningsPanel.h"

#include "DoravIVA/Widgets/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace DoravIVA {

WarningsPanel::WarningsPanel(QWidget* parent)
    : QFrame(parent), chevron_(new QToolButton(this)), disclosure_(new QToolButton(this)),
      list_(new QLabel(this)) {
    setObjectName(QStringLiteral("warningsPanel"));
    Style::setPanel(this, Style::wash(Style::orange()),
                    Style::wash(Style::wash(Style::orange()).darker(130)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 12, 10);
    layout->setSpacing(6);
    // The header reads "▸ ⚠ 3 avisos"; the chevron and the text both fold and unfold.
    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    chevron_->setAutoRaise(true);
    chevron_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
    chevron_->setFocusPolicy(Qt::NoFocus);
    // Relayed as a click, so the arrow flips the checkable button and needs no state of its own.
    connect(chevron_, &QToolButton::clicked, disclosure_, &QToolButton::click);
    header->addWidget(chevron_);
    header->addWidget(Style::symbolLabel("exclamationmark.triangle", 16, Style::orange(), this));
    disclosure_->setCheckable(true);
    disclosure_->setAutoRaise(true);
    disclosure_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px; }"));
    header->addWidget(disclosure_);
    header->addStretch(1);
    layout->addLayout(header);
    list_->setTextFormat(Qt::PlainText);
    list_->setWordWrap(true);
    list_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    list_->setContentsMargins(34, 0, 0, 0);
    Style::setMuted(list_);
    Style::setPointSizeDelta(list_, -1.5);
    layout->addWidget(list_);
    connect(disclosure_, &QToolButton::toggled, this, &WarningsPanel::setExpanded);
    // A new button is unchecked, so this passes the early return in setExpanded, writes the first
    // arrow and title, and hides the list.
    setExpanded(false);
}

QString WarningsPanel::title(std::size_t count) {
    return QString::number(count) + " aviso" + (count == 1 ? "" : "s");
}

QStringList WarningsPanel::lines(const std::vector<std::string>& warnings) {
    QStringList lines;
    for (std::size_t i = 0; i < warnings.size() && i < shownWarnings; ++i)
        lines << "· " + QString::fromStdString(warnings[i]);
    // The test also guards the unsigned subtraction. With 32 warnings the loop gives 30 lines and
    // this adds "… y 2 más"; with exactly 30 nothing is added.
    if (warnings.size() > shownWarnings)
        lines << "… y " + QString::number(warnings.size() - shownWarnings) + " más";
    return lines;
}

void WarningsPanel::setWarnings(const std::vector<std::string>& warnings) {
    if (warnings == warnings_ && !list_->text().isEmpty())
        return;
    warnings_ = warnings;
    list_->setText(lines(warnings_).join('\n'));
    // Passing the present state keeps the fold as the user left it and still rewrites the title
    // with the new count.
    setExpanded(isExpanded());
}

void WarningsPanel::setExpanded(bool expanded) {
    if (disclosure_->isChecked() != expanded) {
        disclosure_->setChecked(expanded); // comes back here through toggled
        return;
    }
    chevron_->setText(expanded ? QStringLiteral("▾") : QStringLiteral("▸"));
    disclosure_->setText(title(warnings_.size()));
    list_->setVisible(expanded);
}

bool WarningsPanel::isExpanded() const {
    return disclosure_->isChecked();
}

QString WarningsPanel::titleText() const {
    return title(warnings_.size());
}

QString WarningsPanel::listText() const {
    return list_->text();
}

} // namespace DoravIVA
