#pragma once

#include <QIcon>
#include <string_view>

namespace DoravIVA {

/// Icons are named in the catalog and the views by SF Symbols names, which are data. On the
/// desktop each becomes the matching freedesktop theme icon, with a Qt standard icon as the
/// fallback, so that every icon shows even on a system without an icon theme.
class SymbolIcon {
public:
    static QIcon icon(std::string_view symbolName);
    /// The application's own icon, bundled with the program.
    static QIcon applicationIcon();
};

} // namespace DoravIVA
