/*
 * Asks whether to end a running translation and turns the button pressed into a yes or no.
 */
#include "DoravIVA/MainWindow/CancelRunQuestion.h"

#include <QPushButton>

namespace DoravIVA {

CancelRunQuestion::CancelRunQuestion(QWidget* parent)
    : QMessageBox(QMessageBox::Question, QStringLiteral("DoravIVA"),
                  QStringLiteral("Hay una traducción en curso. ¿Cancelarla?"), QMessageBox::NoButton, parent),
      cancelRun_(addButton(QStringLiteral("Cancelar la traducción"), QMessageBox::DestructiveRole)),
      keepRunning_(addButton(QStringLiteral("Seguir traduciendo"), QMessageBox::RejectRole)) {
    setObjectName(QStringLiteral("cancelRunQuestion"));
    setWindowModality(Qt::WindowModal);
    setDefaultButton(keepRunning_);
    setEscapeButton(keepRunning_);
}

bool CancelRunQuestion::ask(QWidget* parent) {
    CancelRunQuestion question(parent);
    question.exec();
    // Escape counts as a press of keepRunning_, so true needs an explicit press of cancelRun_.
    return question.clickedButton() == question.cancelRun_;
}

} // namespace DoravIVA
