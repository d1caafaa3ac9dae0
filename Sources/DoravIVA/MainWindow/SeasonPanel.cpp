/*
 * Shows a Season as one row per file, with a title above and the total and closing button below.
 * The panel keeps no copy of the list: each Season::changed leads to refresh(), which throws the
 * rows away and builds them anew through row(). Buttons act on the season, whose next change
 * redraws the panel; only opening a waiting file goes out as a signal, for the window to handle.
 */
#include "DoravIVA/MainWindow/SeasonPanel.h"

#include "DoravIVA/JobPanel/WarningsPanel.h"
#include "DoravIVA/Widgets/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace DoravIVA {
namespace {

using State = Season::Entry::State;

// Counts of zero are left out, apart from the translated one. A result with 412 translated, 3
// failed and no fast cues adds " · 412 subtítulos · 3 sin traducir" to the state's label; a
// message, if there is one, follows after a colon.
QString summary(const Season::Entry& entry) {
    QString text = QString::fromStdString(Season::label(entry.state));
    if (entry.result) {
        text += QStringLiteral(" · %1 subtítulos").arg(entry.result->translatedCount);
        if (entry.result->failedLines > 0)
            text += QStringLiteral(" · %1 sin traducir").arg(entry.result->failedLines);
        if (entry.result->fastCues > 0)
            text += QStringLiteral(" · %1 muy rápidos").arg(entry.result->fastCues);
    }
    if (!entry.message.empty())
        text += QStringLiteral(": ") + QString::fromStdString(entry.message);
    return text;
}

} // namespace

SeasonPanel::SeasonPanel(Season& season, QWidget* parent)
    : QFrame(parent), season_(season), title_(Style::sectionTitle(QString(), this)), rows_(new QVBoxLayout),
      total_(Style::mutedLabel(QString(), this)),
      close_(new QPushButton(QStringLiteral("Cerrar la lista"), this)) {
    setObjectName(QStringLiteral("seasonPanel"));
    Style::setPanel(this, palette().color(QPalette::Base), palette().color(QPalette::Mid));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(6);
    layout->addWidget(title_);
    rows_->setSpacing(4);
    layout->addLayout(rows_);
    auto* footer = new QHBoxLayout;
    footer->addWidget(total_, 1);
    footer->addWidget(close_);
    layout->addLayout(footer);
    connect(close_, &QPushButton::clicked, &season_, &Season::clear);
    connect(&season_, &Season::changed, this, &SeasonPanel::refresh);
    refresh();
}

// Builds a row for the entry as it is now. Nothing in it is updated later, so a new state shows
// only through another refresh().
QWidget* SeasonPanel::row(std::size_t index, const Season::Entry& entry) {
    auto* widget = new QWidget(this);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* line = new QHBoxLayout;
    auto* name = new QLabel(QString::fromStdString(entry.file.filename().string()), widget);
    Style::setWeight(name, QFont::Medium);
    line->addWidget(name);
    auto* state = Style::mutedLabel(summary(entry), widget);
    state->setObjectName(QStringLiteral("seasonState"));
    state->setWordWrap(true);
    if (entry.state == State::waiting || entry.state == State::failed)
        Style::setTextColour(state, Style::orange());
    line->addWidget(state, 1);
    const auto button = [&](const QString& text, auto action) {
        auto* push = new QPushButton(text, widget);
        connect(push, &QPushButton::clicked, this, action);
        line->addWidget(push);
    };
    // The button remembers a position, not a file. It stays right because a change of the list
    // rebuilds the rows with new positions.
    if (entry.state == State::pending)
        button(QStringLiteral("Quitar"), [this, index] { season_.remove(index); });
    if (entry.state == State::running)
        button(QStringLiteral("Cancelar"), [this] { season_.cancelCurrent(); });
    // Offered only once the list has ended. The path is copied into the handler, so it does not
    // depend on the entry it came from.
    if (entry.state == State::waiting && season_.ended())
        button(QStringLiteral("Abrir"), [this, file = entry.file] { emit openRequested(file); });
    column->addLayout(line);
    // Warnings wait for the end of the list, which keeps the rows short while files are still
    // being worked on.
    if (season_.ended() && entry.result && !entry.result->warnings.empty()) {
        auto* warnings = new WarningsPanel(widget);
        warnings->setWarnings(entry.result->warnings);
        column->addWidget(warnings);
    }
    return widget;
}

void SeasonPanel::refresh() {
    setVisible(season_.active());
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& entries = season_.entries();
    // Settled means neither pending nor running, so waiting and failed files count too. With one
    // failed, one waiting, one running and one pending, the title reads "Lista: 2 de 4 archivos".
    const auto settled = std::count_if(entries.begin(), entries.end(), [](const Season::Entry& entry) {
        return entry.state != State::pending && entry.state != State::running;
    });
    title_->setText(season_.ended()
                        ? QStringLiteral("Lista terminada: %1 archivos").arg(entries.size())
                        : QStringLiteral("Lista: %1 de %2 archivos").arg(settled).arg(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i)
        rows_->addWidget(row(i, entries[i]));
    const auto tokens = season_.totalTokens();
    // The text is emptied when there is nothing to show, or the total of an earlier list would
    // stay on view.
    total_->setText(season_.ended() && !tokens.empty()
                        ? QStringLiteral("En total: ") + QString::fromStdString(tokens.described())
                        : QString());
    close_->setVisible(season_.ended());
}

QStringList SeasonPanel::rowTexts() const {
    QStringList texts;
    for (int i = 0; i < rows_->count(); ++i)
        if (QWidget* widget = rows_->itemAt(i)->widget()) {
            // Direct children only: the row's name and state, in the order they were created.
            // Labels deeper inside a warnings panel are not part of the row's text.
            const auto labels = widget->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
            QStringList parts;
            for (const QLabel* label : labels)
                parts << label->text();
            texts << parts.join(QStringLiteral(" — "));
        }
    return texts;
}

QString SeasonPanel::totalText() const {
    return total_->text();
}

} // namespace DoravIVA
