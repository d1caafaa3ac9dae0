#pragma once

#include "TalvoKit/Translate/Engines/Provider.h"

#include <QWidget>
#include <vector>

class QAbstractButton;

namespace DoravIVA {
class ProviderRow;
}

namespace DoravIVA {

/// The list of translation services, one row per catalog entry, in catalog order. A row is a
/// borderless button with a radio mark, the service's name and icon and its note; pressing it
/// asks to select that service. The picker only shows the selection it is given.
class ProviderPicker : public QWidget {
    Q_OBJECT

public:
    explicit ProviderPicker(QWidget* parent = nullptr);

    /// Marks the row of `provider` as the selected one.
    void setSelected(const TalvoKit::Provider& provider);

    /// The row of the provider with this id (its object name is "provider-" and the id).
    QAbstractButton* row(const std::string& id) const;
    /// Whether the row of this id carries the selected mark.
    bool isMarked(const std::string& id) const;

signals:
    /// The user pressed the row of `provider`.
    void selected(const TalvoKit::Provider& provider);

private:
    std::vector<ProviderRow*> rows_;
};

} // namespace DoravIVA
