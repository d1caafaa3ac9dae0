#include "SymbolIcon.h"

#include <QApplication>
#include <QStyle>
#include <array>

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

} // namespace

QIcon SymbolIcon::icon(std::string_view symbolName) {
    QStyle::StandardPixmap fallback = QStyle::SP_FileIcon;
    const char* themeName = nullptr;
    for (const auto& mapping : mappings)
        if (mapping.symbol == symbolName) {
            themeName = mapping.themeName;
            fallback = mapping.fallback;
            break;
        }
    const QIcon standard = QApplication::style()->standardIcon(fallback);
    return themeName != nullptr ? QIcon::fromTheme(QString::fromLatin1(themeName), standard) : standard;
}

} // namespace DoravIVA
