/*
 * Shows a folder's glossary in an editable table and writes it back after each edit or removal.
 * setFolder and reload both end in load, which reads through the FolderGuide and fills the table;
 * user edits arrive by cellChanged, and save rebuilds the whole glossary from the cells. Code that
 * changes cells itself blocks the table's signals, since every cellChanged would otherwise start a
 * save. Two flags gate editing: readable_, set by the last load, and disabled_, set by the owner.
 * refreshControls has to run after either changes.
 */
#include "DoravIVA/JobPanel/GlossaryPanel.h"

#include "DoravIVA/Widgets/Notice.h"
#include "DoravIVA/Widgets/Style.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/GlossaryError.h"
#include "TalvoKit/Translate/GlossaryFile.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

namespace DoravIVA {
namespace fs = std::filesystem;
using TalvoKit::Glossary;

namespace {

// Column numbers of the table; they must match the order of the header labels set in the
// constructor.
enum Column { original, translation, note };

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// A cell that was never given an item reads as empty, the same as one holding only white space.
std::string cellText(const QTableWidget* table, int row, int column) {
    const auto* item = table->item(row, column);
    return item ? TalvoKit::Text::trimmed(item->text().toStdString()) : std::string();
}

QString folderPlace() {
    return QStringLiteral(
               "Se guardan en «%1», junto al video, y sirven para todos los videos de esa carpeta.")
        .arg(QString::fromUtf8(TalvoKit::GlossaryFile::folderFileName));
}

QString applicationPlace() {
    return QStringLiteral("La carpeta del video no se puede escribir: se guardan en los datos de DoravIVA.");
}

} // namespace

GlossaryPanel::GlossaryPanel(fs::path applicationDirectory, QWidget* parent)
    : QWidget(parent), applicationDirectory_(std::move(applicationDirectory)),
      place_(Style::mutedLabel({}, this)), problem_(new Notice(Notice::Kind::warning, {}, nullptr, this)),
      table_(new QTableWidget(0, 3, this)), add_(new QPushButton(QStringLiteral("&Agregar"), this)),
      remove_(new QPushButton(QStringLiteral("Quitar &fila"), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(Style::sectionTitle(QStringLiteral("Nombres y términos"), this));
    place_->setWordWrap(true);
    column->addWidget(place_);
    problem_->hide();
    column->addWidget(problem_);
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Original"), QStringLiteral("Traducción"), QStringLiteral("Nota")});
    table_->setAccessibleName(QStringLiteral("Nombres y términos"));
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setMinimumHeight(120);
    table_->setMaximumHeight(220);
    column->addWidget(table_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add_);
    buttons->addWidget(remove_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    connect(add_, &QPushButton::clicked, this, &GlossaryPanel::addRow);
    connect(remove_, &QPushButton::clicked, this, &GlossaryPanel::removeRows);
    // Runs when a cell changes while signals are not blocked. It clears the proposed mark on the
    // whole row, not just the edited cell, because glossary() and save() read the mark from the
    // first column.
    connect(table_, &QTableWidget::cellChanged, this, [this](int row, int) {
        // An entry the user touched is the user's own from then on.
        for (int cell = 0; cell < table_->columnCount(); ++cell)
            if (auto* item = table_->item(row, cell)) {
                // Changing the font, data or tooltip of an item emits cellChanged again; without
                // the blocker this handler would call itself.
                const QSignalBlocker blocker(table_);
                QFont font = item->font();
                font.setItalic(false);
                item->setFont(font);
                item->setData(Qt::UserRole, false);
                item->setToolTip({});
            }
        // Runs after the marks are cleared, so the entry is written as the user's own.
        save();
    });
    connect(table_, &QTableWidget::itemSelectionChanged, this, &GlossaryPanel::refreshControls);
    setFolder(std::nullopt);
}

void GlossaryPanel::setFolder(const std::optional<fs::path>& folder) {
    // Setting the same folder again keeps the table as it is, including half-written rows that
    // save has skipped. Use reload to read the file again.
    if (folder && guide_ && guide_->folder() == *folder)
        return;
    guide_ = folder ? std::optional(TalvoKit::FolderGuide(*folder, applicationDirectory_)) : std::nullopt;
    load();
}

void GlossaryPanel::setDisabled(bool disabled) {
    disabled_ = disabled;
    refreshControls();
}

void GlossaryPanel::reload() {
    load();
}

void GlossaryPanel::load() {
    problem_->hide();
    // Reset on each load, so a file that has been mended becomes editable again.
    readable_ = true;
    Glossary glossary;
    if (guide_) {
        try {
            glossary = guide_->glossary();
        } catch (const std::exception& error) {
            // The glossary stays empty here and so does the table. save() checks this flag, which
            // keeps that empty list from overwriting the file that could not be read.
            readable_ = false;
            showProblem(QString::fromUtf8(error.what()) +
                        QStringLiteral(" Arreglá el archivo y volvé a abrir el video para editarlo acá."));
        }
        place_->setText(folderPlace());
    }
    fill(glossary);
    refreshControls();
}

void GlossaryPanel::fill(const Glossary& glossary) {
    // Without the blocker, each setItem would count as a user edit: it would clear the proposed
    // mark and save a half-filled table.
    const QSignalBlocker blocker(table_);
    table_->setRowCount(0);
    for (const auto& entry : glossary.entries()) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        for (const auto& [column, text] :
             {std::pair{original, entry.original}, std::pair{translation, entry.translation},
              std::pair{note, entry.note}}) {
            auto* item = new QTableWidgetItem(qt(text));
            // The mark travels with the cell, so it survives the removal of other rows and is read
            // back when the glossary is rebuilt.
            item->setData(Qt::UserRole, entry.proposed);
            if (entry.proposed) {
                QFont font = item->font();
                font.setItalic(true);
                item->setFont(font);
                item->setToolTip(QStringLiteral("Propuesto por el resumen; editalo para hacerlo tuyo."));
            }
            table_->setItem(row, column, item);
        }
    }
}

// Includes rows that lack an original or a translation, which save() leaves out.
Glossary GlossaryPanel::glossary() const {
    std::vector<Glossary::Entry> entries;
    for (int row = 0; row < table_->rowCount(); ++row) {
        const auto* first = table_->item(row, original);
        entries.push_back({.original = cellText(table_, row, original),
                           .translation = cellText(table_, row, translation),
                           .note = cellText(table_, row, note),
                           .proposed = first != nullptr && first->data(Qt::UserRole).toBool()});
    }
    return Glossary(std::move(entries));
}

// Writes the whole table at once, not just the changed row. A row with an empty original or
// translation is skipped, so clearing one of those cells in a saved entry drops it from what is
// stored. If any row is rejected, nothing is written and the stored glossary stays as it was.
void GlossaryPanel::save() {
    if (!guide_ || !readable_)
        return;
    problem_->hide();
    std::set<std::string> originals;
    std::vector<Glossary::Entry> entries;
    for (int row = 0; row < table_->rowCount(); ++row) {
        const std::string from = cellText(table_, row, original);
        const std::string to = cellText(table_, row, translation);
        if (from.empty() || to.empty())
            continue; // a row being written: saved once it has both
        if (from.front() == '#') {
            showProblem(
                QStringLiteral("Un original no puede empezar con «#»: en el archivo, esa línea sería un "
                               "comentario."));
            return;
        }
        // Originals are compared without regard to case, so "Ana" and "ana" count as the same
        // entry; insert reports false for the second one.
        if (!originals.insert(TalvoKit::Text::lowercased(from)).second) {
            showProblem(QStringLiteral("Ya hay una entrada para «%1»; cambiá una de las dos.").arg(qt(from)));
            return;
        }
        const auto* first = table_->item(row, original);
        entries.push_back({.original = from,
                           .translation = to,
                           .note = cellText(table_, row, note),
                           .proposed = first != nullptr && first->data(Qt::UserRole).toBool()});
    }
    try {
        const auto place = guide_->saveGlossary(Glossary(std::move(entries)));
        // The guide decides where the glossary goes, and the label follows the place it reports
        // for this save.
        place_->setText(place == TalvoKit::FolderGuide::Place::folder ? folderPlace() : applicationPlace());
    } catch (const std::exception& error) {
        showProblem(QStringLiteral("No pude guardar los nombres y términos: ") +
                    QString::fromUtf8(error.what()));
    }
}

// The new row is not saved yet: it is still empty, and the first finished edit triggers
// cellChanged.
void GlossaryPanel::addRow() {
    const int row = table_->rowCount();
    {
        const QSignalBlocker blocker(table_);
        table_->insertRow(row);
        for (int column = 0; column < table_->columnCount(); ++column)
            table_->setItem(row, column, new QTableWidgetItem);
    }
    table_->setCurrentCell(row, original);
    // Opens the editor on the first cell straight away, which needs the item created above.
    table_->editItem(table_->item(row, original));
}

void GlossaryPanel::removeRows() {
    // Selecting a row selects several items, and the set reduces them to one row number. The
    // descending order matters: with rows 1 and 3 selected, removing 1 first would turn row 3 into
    // row 2, and the next removal would hit the wrong entry.
    std::set<int, std::greater<>> rows;
    for (const auto* item : table_->selectedItems())
        rows.insert(item->row());
    if (rows.empty())
        return;
    {
        const QSignalBlocker blocker(table_);
        for (const int row : rows)
            table_->removeRow(row);
    }
    // Removing rows does not emit cellChanged, so the save has to be called here.
    save();
}

void GlossaryPanel::showProblem(const QString& text) {
    problem_->setNotice(Notice::Kind::warning, text);
    problem_->show();
}

void GlossaryPanel::refreshControls() {
    const bool editable = guide_.has_value() && readable_ && !disabled_;
    // The table stays enabled when the file is unreadable and only its edit triggers are taken
    // away; with no folder, or while disabled, it is greyed out altogether.
    table_->setEnabled(guide_.has_value() && !disabled_);
    table_->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed
                                     : QAbstractItemView::NoEditTriggers);
    add_->setEnabled(editable);
    // Depends on the selection too, which is why itemSelectionChanged also leads here.
    remove_->setEnabled(editable && !table_->selectedItems().isEmpty());
}

} // namespace DoravIVA
