#include "DoravIVA/Widgets/SymbolIcon.h"

#include <QApplication>
#include <QFile>
#include <QStyle>
#include <array>

// The bundled glyphs live in a static library, whose resources must be registered by hand.
static void registerBundledIcons() {
    Q_INIT_RESOURCE(doraviva);
}

namespace DoravIVA {
namespace {

struct Mapping {
    std::string_view symbol;
    const char* themeName;
    QStyle::StandardPixmap fallback;
};

constexpr std::array<Mapping, 25> mappings = {{
    {"cloud", "network-server", QStyle::SP_DriveNetIcon},
    {"bubble.left.and.text.bubble.right", "internet-chat", QStyle::SP_MessageBoxInformation},
    {"sparkles", "starred", QStyle::SP_DialogYesButton},
    {"l.square", "applications-science", QStyle::SP_FileDialogInfoView},
    {"desktopcomputer", "computer", QStyle::SP_ComputerIcon},
    {"globe", "applications-internet", QStyle::SP_DriveNetIcon},
    {"terminal", "utilities-terminal", QStyle::SP_CommandLink},
    {"testtube.2", "applications-engineering", QStyle::SP_FileDialogDetailedView},
    {"gearshape", "preferences-system", QStyle::SP_FileDialogDetailedView},
    {"film", "video-x-generic", QStyle::SP_MediaPlay},
    {"character.bubble", "preferences-desktop-locale", QStyle::SP_MessageBoxInformation},
    {"checkmark.circle", "emblem-ok", QStyle::SP_DialogApplyButton},
    {"checkmark.circle.fill", "emblem-default", QStyle::SP_DialogApplyButton},
    {"checkmark.seal.fill", "emblem-default", QStyle::SP_DialogApplyButton},
    {"exclamationmark.triangle", "dialog-warning", QStyle::SP_MessageBoxWarning},
    {"exclamationmark.triangle.fill", "dialog-warning", QStyle::SP_MessageBoxWarning},
    {"xmark.circle.fill", "window-close", QStyle::SP_DialogCloseButton},
    {"info.circle", "dialog-information", QStyle::SP_MessageBoxInformation},
    {"largecircle.fill.circle", "radio-checked", QStyle::SP_DialogYesButton},
    {"circle", "radio", QStyle::SP_DialogNoButton},
    {"folder", "folder", QStyle::SP_DirIcon},
    {"doc", "text-x-generic", QStyle::SP_FileIcon},
    {"arrow.clockwise", "view-refresh", QStyle::SP_BrowserReload},
    {"magnifyingglass", "edit-find", QStyle::SP_FileDialogContentsView},
    {"xmark", "window-close", QStyle::SP_TitleBarCloseButton},
}};

void ensureResources() {
    static const bool registered = [] {
        registerBundledIcons();
        return true;
    }();
    (void)registered;
}

} // namespace

QIcon SymbolIcon::icon(std::string_view symbolName) {
    ensureResources();
    QStyle::StandardPixmap fallback = QStyle::SP_FileIcon;
    const char* themeName = nullptr;
    for (const auto& mapping : mappings)
        if (mapping.symbol == symbolName) {
            themeName = mapping.themeName;
            fallback = mapping.fallback;
            break;
        }
    // Our own glyphs first, so that the icons side by side are drawn as one set; then the
    // theme's one-colour icon, its full-colour icon, and Qt's own when the system has none.
    const QString bundled = QStringLiteral(":/symbols/%1.svg")
                                .arg(QString::fromUtf8(symbolName.data(), qsizetype(symbolName.size())));
    if (QFile::exists(bundled))
        return QIcon(bundled);
    if (themeName != nullptr) {
        const QString symbolic = QString::fromLatin1(themeName) + QStringLiteral("-symbolic");
        if (QIcon::hasThemeIcon(symbolic))
            return QIcon::fromTheme(symbolic);
    }
    const QIcon standard = QApplication::style()->standardIcon(fallback);
    return themeName != nullptr ? QIcon::fromTheme(QString::fromLatin1(themeName), standard) : standard;
}

QIcon SymbolIcon::applicationIcon() {
    ensureResources();
    return QIcon(QStringLiteral(":/doraviva.svg"));
}

} // namespace DoravIVA
