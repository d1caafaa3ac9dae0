#pragma once

#include <QMessageBox>
#include <filesystem>

class QPushButton;

namespace DoravIVA {

/// The question asked before a translation would replace a file the user already has at the
/// output's name: «Ya existe «Movie.es.srt». ¿Reemplazarlo?». Keeping the file is the default
/// answer, for Return and Escape alike.
class ReplaceQuestion : public QMessageBox {
    Q_OBJECT

public:
    ReplaceQuestion(const std::filesystem::path& existing, QWidget* parent = nullptr);

    /// Asks, modal over `parent`; true when the user chose to replace the file.
    static bool ask(const std::filesystem::path& existing, QWidget* parent);

    QPushButton* replaceButton() const { return replace_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QPushButton* replace_;
    QPushButton* cancel_;
};

} // namespace DoravIVA
