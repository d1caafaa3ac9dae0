/*
 * Asks, in a window-modal warning, whether an existing file may be replaced, showing its name in
 * the question and its folder below.
 */
#include "DoravIVA/MainWindow/ReplaceQuestion.h"

#include <QPushButton>

namespace DoravIVA {

ReplaceQuestion::ReplaceQuestion(const std::filesystem::path& existing, QWidget* parent)
    : QMessageBox(QMessageBox::Warning, QStringLiteral("DoravIVA"),
                  QStringLiteral("Ya existe «%1». ¿Reemplazarlo?")
                      .arg(QString::fromStdString(existing.filename().string())),
                  QMessageBox::NoButton, parent),
      replace_(addButton(QStringLiteral("Reemplazar"), QMessageBox::DestructiveRole)),
      cancel_(addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole)) {
    setObjectName(QStringLiteral("replaceQuestion"));
    setWindowModality(Qt::WindowModal);
    setInformativeText(QString::fromStdString(existing.parent_path().string()));
    setDefaultButton(cancel_);
    setEscapeButton(cancel_);
}

bool ReplaceQuestion::ask(const std::filesystem::path& existing, QWidget* parent) {
    ReplaceQuestion question(existing, parent);
    question.exec();
    // Only the replace button counts as consent; Cancelar, Escape and closing the box all give
    // false. The object lives on the stack, so the button is compared before it goes away.
    return question.clickedButton() == question.replace_;
}

} // namespace DoravIVA
