/*
 * Keeps one shared flag and signals only when its value changes; setting the same value again is
 * silent.
 */
#include "DoravIVA/Desktop/SettingsPresenter.h"

namespace DoravIVA {

SettingsPresenter& SettingsPresenter::shared() {
    static SettingsPresenter presenter;
    return presenter;
}

void SettingsPresenter::setPresented(bool presented) {
    if (presented == presented_)
        return;
    presented_ = presented;
    emit presentedChanged();
}

} // namespace DoravIVA
