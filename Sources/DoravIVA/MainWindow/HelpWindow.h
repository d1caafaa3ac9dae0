#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>
#include <vector>

class QTextBrowser;

namespace DoravIVA {

/// The user's guide, F1 away: the help section of the README that the package installs beside
/// the program's other documents, shown in a window of its own that stays open beside the main one.
class HelpWindow : public QDialog {
    Q_OBJECT

public:
    explicit HelpWindow(QWidget* parent = nullptr);

    /// Where the README is looked for: the installed copy, then the one of the source tree the
    /// program was built from (for a program run from its build folder).
    static std::vector<std::filesystem::path> readmeLocations();
    /// The help section of a README: from its heading "## Ayuda de DoravIVA" up to the next
    /// heading of the same level; empty when it has none.
    static QString helpSection(const QString& readme);

    QTextBrowser* browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};

} // namespace DoravIVA
