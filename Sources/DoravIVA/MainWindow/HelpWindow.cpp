/*
 * Finds a README on disk, cuts out its help section and shows it as Markdown in a dialog with one
 * closing button. helpText() walks readmeLocations() in order, hands each readable file to
 * helpSection() and keeps the first section that is not empty. When none gives one, the text names
 * the first location instead, so the window has something to say either way.
 */
#include "DoravIVA/MainWindow/HelpWindow.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace DoravIVA {
namespace {

constexpr QLatin1StringView heading("## Ayuda de DoravIVA");

/// The help section of the first README found, or a word on where it should have been.
QString helpText() {
    for (const auto& location : HelpWindow::readmeLocations()) {
        QFile file(QString::fromStdString(location.string()));
        // An unreadable file is passed over just like one that opens but has no help section: the
        // next location gets its turn.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString section = HelpWindow::helpSection(QString::fromUtf8(file.readAll()));
        if (!section.isEmpty())
            return section;
    }
    return QStringLiteral("No encuentro la ayuda: debería estar en «%1».")
        .arg(QString::fromStdString(HelpWindow::readmeLocations().front().string()));
}

} // namespace

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent), browser_(new QTextBrowser(this)) {
    setWindowTitle(QStringLiteral("Ayuda de DoravIVA"));
    resize(640, 600);
    auto* layout = new QVBoxLayout(this);
    browser_->setOpenExternalLinks(true);
    browser_->setAccessibleName(QStringLiteral("Ayuda de DoravIVA"));
    browser_->setMarkdown(helpText());
    layout->addWidget(browser_, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("&Cerrar"), QDialogButtonBox::RejectRole);
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    browser_->setFocus();
}

std::vector<std::filesystem::path> HelpWindow::readmeLocations() {
    return {DORAVIVA_INSTALLED_README, DORAVIVA_SOURCE_README};
}

QString HelpWindow::helpSection(const QString& readme) {
    const qsizetype start = readme.indexOf(QRegularExpression(
        QStringLiteral("^") + heading + QStringLiteral("$"), QRegularExpression::MultilineOption));
    if (start < 0)
        return {};
    // The search starts past the 20 characters of the heading, so it cannot find that heading
    // again. With the heading at 100 and the next one at 500, the text is the 380 characters from
    // 120 on. A "### " subheading does not match, and without a later heading -1 takes the rest.
    const qsizetype end =
        readme.indexOf(QRegularExpression(QStringLiteral("^## "), QRegularExpression::MultilineOption),
                       start + heading.size());
    // The window's title names the guide; the text starts with what it says.
    return readme.mid(start + heading.size(), end < 0 ? -1 : end - start - heading.size()).trimmed();
}

} // namespace DoravIVA
