#pragma once

#include "TalvoKit/Translate/FolderGuide.h"
#include "TalvoKit/Translate/Glossary.h"

#include <QWidget>
#include <filesystem>
#include <optional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace DoravIVA {

class Notice;

/// «Nombres y términos»: the glossary of the open file's folder, which every video in it shares.
/// Lists its entries (those the brief proposed in italics), lets the user add, edit and remove
/// them, and saves every finished change at once: to the folder's file, or, where the folder
/// cannot be written, to the application's data, and says which. A file that cannot be read is
/// said and left untouched: the list stays read-only until the file is mended.
class GlossaryPanel : public QWidget {
    Q_OBJECT

public:
    /// `applicationDirectory` is where the glossaries of unwritable folders go.
    explicit GlossaryPanel(std::filesystem::path applicationDirectory, QWidget* parent = nullptr);

    /// Shows the glossary of `folder`; none for no file open.
    void setFolder(const std::optional<std::filesystem::path>& folder);
    void setDisabled(bool disabled);
    /// Reads the folder's glossary again: a run's brief may have added to it.
    void reload();

    /// The entries as the list shows them.
    TalvoKit::Glossary glossary() const;

    QTableWidget* table() const { return table_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* removeButton() const { return remove_; }
    QLabel* placeLabel() const { return place_; }
    Notice* problem() const { return problem_; }

private:
    void load();
    void fill(const TalvoKit::Glossary& glossary);
    void save();
    void addRow();
    void removeRows();
    void showProblem(const QString& text);
    void refreshControls();

    std::filesystem::path applicationDirectory_;
    std::optional<TalvoKit::FolderGuide> guide_;
    bool disabled_ = false;
    bool readable_ = true;
    QLabel* place_;
    Notice* problem_;
    QTableWidget* table_;
    QPushButton* add_;
    QPushButton* remove_;
};

} // namespace DoravIVA
