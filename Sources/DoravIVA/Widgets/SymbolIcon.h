#pragma once

#include <QIcon>
#include <string_view>

namespace DoravIVA {

/// Icons are named in the catalog and the views by SF Symbols names, which are data. Each
/// becomes our own bundled one-colour glyph (every provider and every icon of the screens has
/// one), else the matching freedesktop theme icon, with a Qt standard icon as the last fallback.
class SymbolIcon {
public:
    static QIcon icon(std::string_view symbolName);
    /// The application's own icon, bundled with the program.
    static QIcon applicationIcon();
};

} // namespace DoravIVA
