#pragma once

#include <QObject>

namespace DoravIVA {

/// A request from the menu to show the settings. One shared instance; the main window shows
/// its settings when `isPresented` turns true and sets it back to false, so that the next
/// request triggers again.
class SettingsPresenter : public QObject {
    Q_OBJECT

public:
    static SettingsPresenter& shared();

    bool isPresented() const { return presented_; }
    void setPresented(bool presented);

signals:
    void presentedChanged();

private:
    SettingsPresenter() = default;

    bool presented_ = false;
};

} // namespace DoravIVA
