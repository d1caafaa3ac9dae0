/*
 * Shows the outcome of a finished job in a green panel with a fixed title and closing note around
 * a two-column grid. The constructor leaves that grid empty. Each new result clears and refills
 * it, and the row labels are read back from the grid itself, so no separate list of them is kept.
 */
#include "DoravIVA/JobPanel/ResultPanel.h"

#include "DoravIVA/Widgets/ElidedLabel.h"
#include "DoravIVA/Widgets/Style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace DoravIVA {

ResultPanel::ResultPanel(QWidget* parent) : QFrame(parent), grid_(new QGridLayout) {
    setObjectName(QStringLiteral("resultPanel"));
    Style::setPanel(this, Style::wash(Style::green()), Style::wash(Style::wash(Style::green()).darker(130)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(Style::symbolLabel("checkmark.seal.fill", 16, Style::green(), this));
    auto* titleText = Style::sectionTitle(QStringLiteral("Pista agregada"), this);
    Style::setTextColour(titleText, Style::green().darker(115));
    title->addWidget(titleText);
    title->addStretch();
    layout->addLayout(title);
    grid_->setHorizontalSpacing(14);
    grid_->setVerticalSpacing(5);
    grid_->setColumnStretch(1, 1);
    layout->addLayout(grid_);
    layout->addWidget(
        Style::mutedLabel(QStringLiteral("Tiempos verificados uno a uno contra el original."), this));
}

void ResultPanel::setResult(const TalvoKit::JobResult& result) {
    // An empty optional never equals a result, so the first call builds the rows.
    if (result_ == result)
        return;
    result_ = result;
    // The layout item does not own its widget, so both are deleted; without the first delete the
    // old labels would stay on the panel as its children.
    while (QLayoutItem* item = grid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int row = 0;
    // The row number advances only when a row is added, so skipped counts leave no gap: with 2
    // failed lines, nothing else counted and no tokens, the rows are 0 Subtítulos, 1 Sin traducir,
    // 2 Archivo.
    const auto add = [&](const QString& label, QWidget* value) {
        grid_->addWidget(Style::mutedLabel(label, this, false), row, 0, Qt::AlignLeft | Qt::AlignTop);
        grid_->addWidget(value, row, 1);
        ++row;
    };
    add(QStringLiteral("Subtítulos"), new QLabel(QString::number(result.translatedCount), this));
    if (result.removedDescriptions >= 1)
        add(QStringLiteral("Descripciones quitadas"),
            new QLabel(QString::number(result.removedDescriptions), this));
    if (result.failedLines >= 1) {
        auto* failed = new QLabel(QString::number(result.failedLines), this);
        Style::setTextColour(failed, Style::orange());
        add(QStringLiteral("Sin traducir"), failed);
    }
    if (result.fastCues >= 1) {
        auto* fast = new QLabel(QString::number(result.fastCues), this);
        Style::setTextColour(fast, Style::orange());
        add(QStringLiteral("Muy rápidos para leer"), fast);
    }
    if (!result.tokens.empty())
        add(QStringLiteral("Tokens"), new QLabel(QString::fromStdString(result.tokens.amounts()), this));
    auto* file = new ElidedLabel(this);
    file->setObjectName(QStringLiteral("resultFile"));
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    file->setFullText(QString::fromStdString(result.outputPath.filename().string()));
    add(QStringLiteral("Archivo"), file);
}

QStringList ResultPanel::rowLabels() const {
    QStringList labels;
    // A grid layout keeps its row count after its items are taken out, so positions left by a
    // longer earlier result are empty and are skipped here.
    for (int row = 0; row < grid_->rowCount(); ++row)
        if (QLayoutItem* item = grid_->itemAtPosition(row, 0))
            if (auto* label = qobject_cast<QLabel*>(item->widget()))
                labels << label->text();
    return labels;
}

} // namespace DoravIVA
