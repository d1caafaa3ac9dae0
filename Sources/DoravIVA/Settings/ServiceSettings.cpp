/*
 * Edits the settings of one translation service at a time: its key, address, model and, for some
 * services, effort. setProvider() chooses the service and resets what belonged to the previous
 * one; until then, and after forget(), the handlers that need a service do nothing. User edits go
 * into the shared Preferences, and refresh() brings the stored values back into the controls.
 * search() asks the service for its models in the background, and its result decides whether the
 * model is typed into a field or picked from a list. The list in models_ and the entries of
 * modelPicker_ are changed together.
 */
#include "DoravIVA/Settings/ServiceSettings.h"

#include "DoravIVA/Model/Preferences.h"
#include "DoravIVA/Settings/BusyButton.h"
#include "DoravIVA/Settings/SettingsStyle.h"
#include "TalvoKit/Platform/PlatformWords.h"
#include "TalvoKit/Translate/Engines/AnthropicBackend.h"
#include "TalvoKit/Translate/Engines/EngineAddress.h"
#include "TalvoKit/Translate/Engines/ModelDiscovery.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace DoravIVA {
namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// The texts passed in carry an "&" shortcut, which works once the caller gives the label a buddy
// to focus.
QLabel* title(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    SettingsStyle::makeCallout(label);
    return label;
}

// Wraps related controls in one widget so that they can be hidden together. Its layout is a
// QVBoxLayout, and the callers that nest rows or add spacing cast to that type, so it must stay
// one.
QWidget* group(QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    return widget;
}

// An example for the empty model field: a concrete model name where one is at hand, otherwise the
// advice to press the search button.
QString modelPlaceholder(const TalvoKit::Provider& provider) {
    if (provider.id == "anthropic")
        return qt(std::string(TalvoKit::AnthropicBackend::defaultModel));
    if (provider.id == "local")
        return QStringLiteral("qwen3:8b");
    return QStringLiteral("apretá «Buscar»");
}

/// Sets the text of a field the user may be typing in only when it differs, so that the
/// cursor stays where it is.
void showText(QLineEdit* field, const QString& text) {
    if (field->text() != text) {
        const QSignalBlocker blocker(field);
        field->setText(text);
    }
}

} // namespace

ServiceSettings::ServiceSettings(Preferences& preferences, QWidget* parent)
    : QWidget(parent), preferences_(preferences) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    keyGroup_ = group(this);
    auto* keyTitle = title(QStringLiteral("&API key"), keyGroup_);
    keyGroup_->layout()->addWidget(keyTitle);
    keyField_ = new QLineEdit(keyGroup_);
    keyTitle->setBuddy(keyField_);
    keyField_->setAccessibleName(QStringLiteral("API key"));
    keyField_->setObjectName("apiKey");
    keyField_->setEchoMode(QLineEdit::Password);
    keyField_->setPlaceholderText(QStringLiteral("Pegá tu clave acá"));
    keyField_->setClearButtonEnabled(true);
    keyGroup_->layout()->addWidget(keyField_);
    keyWarning_ = new QLabel(keyGroup_);
    keyWarning_->setObjectName("keyWarning");
    keyWarning_->setText(QStringLiteral("No pude guardar la clave en el llavero del sistema. La uso mientras "
                                        "DoravIVA esté abierto; la próxima vez vas a tener que pegarla de "
                                        "nuevo."));
    SettingsStyle::makeSmall(keyWarning_, SettingsStyle::orange());
    keyWarning_->hide();
    keyGroup_->layout()->addWidget(keyWarning_);
    keyHelp_ = new QLabel(keyGroup_);
    SettingsStyle::makeSmall(keyHelp_);
    keyGroup_->layout()->addWidget(keyHelp_);
    layout->addWidget(keyGroup_);

    addAddressGroup(layout);

    auto* modelGroup = group(this);
    auto* modelRow = new QHBoxLayout;
    modelRow->setSpacing(8);
    // Its buddy is set in refresh(), because the text field and the list take turns beside it.
    modelTitle_ = title(QStringLiteral("&Modelo"), modelGroup);
    modelRow->addWidget(modelTitle_);
    modelField_ = new QLineEdit(modelGroup);
    modelField_->setAccessibleName(QStringLiteral("Modelo"));
    modelField_->setObjectName("modelField");
    modelRow->addWidget(modelField_, 1);
    modelPicker_ = new QComboBox(modelGroup);
    modelPicker_->setObjectName("modelPicker");
    modelPicker_->setAccessibleName(QStringLiteral("Modelo"));
    // The width follows the minimum of 20 characters set below and not the longest entry, so a
    // long model name does not widen the view.
    modelPicker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    modelPicker_->setMinimumContentsLength(20);
    modelPicker_->setMaxVisibleItems(16);
    modelRow->addWidget(modelPicker_, 1);
    // With an empty busy text the button shows just its moving bar while the search runs.
    searchButton_ = new BusyButton(QStringLiteral("&Buscar"), QString(), modelGroup);
    searchButton_->setAccessibleName(QStringLiteral("Buscar modelos"));
    searchButton_->setObjectName("search");
    // Inside a dialog, Enter pressed in a text field could otherwise start a search.
    searchButton_->setAutoDefault(false);
    modelRow->addWidget(searchButton_);
    static_cast<QVBoxLayout*>(modelGroup->layout())->addLayout(modelRow);
    searchStatus_ = new QLabel(modelGroup);
    searchStatus_->setObjectName("searchStatus");
    // Lets the user copy an error message out of the view.
    searchStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    modelGroup->layout()->addWidget(searchStatus_);
    layout->addWidget(modelGroup);

    addEffortGroup(layout);
    // Connected last, once the controls the handlers use have been created.
    connectControls();
}

void ServiceSettings::addEffortGroup(QVBoxLayout* layout) {
    effortGroup_ = group(this);
    auto* effortRow = new QHBoxLayout;
    auto* effortTitle = title(QStringLiteral("&Esfuerzo"), effortGroup_);
    effortRow->addWidget(effortTitle);
    effort_ = new QComboBox(effortGroup_);
    effortTitle->setBuddy(effort_);
    effort_->setAccessibleName(QStringLiteral("Esfuerzo"));
    effort_->setObjectName("effort");
    // Entries follow the order of allEfforts without gaps, because refresh() uses a position in
    // that array as the index in this list.
    for (const auto effort : TalvoKit::AnthropicBackend::allEfforts)
        effort_->addItem(qt(std::string(TalvoKit::label(effort))),
                         qt(std::string(TalvoKit::rawValue(effort))));
    effortRow->addWidget(effort_);
    effortRow->addStretch();
    static_cast<QVBoxLayout*>(effortGroup_->layout())->addLayout(effortRow);
    auto* effortHelp = new QLabel(
        QStringLiteral("Para subtítulos, «bajo» suele alcanzar y sale mucho más barato."), effortGroup_);
    SettingsStyle::makeSmall(effortHelp);
    effortGroup_->layout()->addWidget(effortHelp);
    effort_->setAccessibleDescription(effortHelp->text());
    layout->addWidget(effortGroup_);
}

void ServiceSettings::addAddressGroup(QVBoxLayout* layout) {
    addressGroup_ = group(this);
    presetsRow_ = new QWidget(addressGroup_);
    auto* presetsLayout = new QHBoxLayout(presetsRow_);
    presetsLayout->setContentsMargins(0, 0, 0, 0);
    auto* presetsTitle = title(QStringLiteral("&Servicio"), presetsRow_);
    presetsLayout->addWidget(presetsTitle);
    presets_ = new QComboBox(presetsRow_);
    presetsTitle->setBuddy(presets_);
    presets_->setAccessibleName(QStringLiteral("Servicio"));
    presets_->setObjectName("presets");
    presets_->setMinimumWidth(200);
    presetsLayout->addWidget(presets_);
    presetsLayout->addStretch();
    addressGroup_->layout()->addWidget(presetsRow_);
    presetHint_ = new QLabel(addressGroup_);
    presetHint_->setObjectName("presetHint");
    SettingsStyle::makeSmall(presetHint_);
    addressGroup_->layout()->addWidget(presetHint_);
    static_cast<QVBoxLayout*>(addressGroup_->layout())->addSpacing(4);
    auto* addressTitle = title(QStringLiteral("&Dirección"), addressGroup_);
    addressGroup_->layout()->addWidget(addressTitle);
    address_ = new QLineEdit(addressGroup_);
    addressTitle->setBuddy(address_);
    address_->setAccessibleName(QStringLiteral("Dirección"));
    address_->setObjectName("address");
    addressGroup_->layout()->addWidget(address_);
    addressWarning_ = new QLabel(addressGroup_);
    addressWarning_->setObjectName("addressWarning");
    addressWarning_->setWordWrap(true);
    // Fixed text; the warning is switched on in the address handler and off again in
    // setProvider().
    addressWarning_->setText(
        qt(std::string(TalvoKit::EngineAddress::userInfoRefusal)) +
        QStringLiteral(": la guardo sin ellos. Pegá la clave en «API key», que la guarda en el llavero."));
    SettingsStyle::makeSmall(addressWarning_, SettingsStyle::orange());
    addressWarning_->hide();
    addressGroup_->layout()->addWidget(addressWarning_);
    layout->addWidget(addressGroup_);
}

void ServiceSettings::connectControls() {
    // textEdited reports typing and not setText(), so filling the field for another service does
    // not store the key again.
    connect(keyField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!provider_)
            return;
        // A store that cannot take the key says so here, where the key was typed.
        keyWarning_->setVisible(!preferences_.setAPIKey(text.toStdString(), *provider_));
    });
    connect(presets_, &QComboBox::activated, this, &ServiceSettings::chooseItem);
    connect(address_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!provider_)
            return;
        // A key written into the address would be stored in the clear with the settings: the
        // address is stored (and shown) without it, and the warning, which stays until another
        // service is shown, says where the key goes instead.
        const std::string address = text.toStdString();
        if (TalvoKit::EngineAddress::hasUserInfo(address))
            addressWarning_->show();
        preferences_.setBaseURL(TalvoKit::EngineAddress::withoutUserInfo(address), *provider_);
    });
    connect(modelField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (provider_)
            preferences_.setModel(text.toStdString(), *provider_);
    });
    // activated reports a choice by the user, so filling the list or moving its selection from
    // code does not store a model.
    connect(modelPicker_, &QComboBox::activated, this, [this](int index) {
        if (provider_ && index >= 0)
            preferences_.setModel(modelPicker_->itemText(index).toStdString(), *provider_);
    });
    connect(searchButton_, &QPushButton::clicked, this, &ServiceSettings::search);
    // The effort is stored without reference to a service, so unlike the handlers above this one
    // needs no provider_.
    connect(effort_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            preferences_.setAnthropicEffortRaw(effort_->itemData(index).toString().toStdString());
    });
}

void ServiceSettings::setProvider(const TalvoKit::Provider& provider) {
    // Showing the same service again keeps its model list, its warnings and a running search. It
    // also skips refresh(), so changed preferences need a separate call to that.
    if (provider_ && provider_->id == provider.id)
        return;
    provider_ = provider;
    // The search belongs to the previous service. Its own completion would have cleared the flag
    // and the button, so with the search dropped both are reset by hand; otherwise search() would
    // refuse to start for the new service.
    searchWork_.drop(search_);
    searching_ = false;
    searchButton_->setBusy(false);
    clearModels();
    searchError_.reset();

    keyGroup_->setVisible(provider.needsKey);
    // The key is read here and not in refresh(), so a refresh leaves the key field as it is.
    showText(keyField_, qt(Preferences::apiKey(provider)));
    keyWarning_->hide();
    addressWarning_->hide();
    QString help = qt(TalvoKit::PlatformWords::keyStorageNote());
    if (!provider.keySource.empty())
        help += QStringLiteral(" La sacás de ") + qt(provider.keySource) + QStringLiteral(".");
    keyHelp_->setText(help);
    keyField_->setAccessibleDescription(help);

    addressGroup_->setVisible(provider.editableBaseURL);
    const auto presets = provider.presets();
    presetsRow_->setVisible(!presets.empty());
    {
        const QSignalBlocker blocker(presets_);
        presets_->clear();
        for (const auto& preset : presets)
            presets_->addItem(qt(preset.name), qt(preset.id));
        // Must stay last: its index equals the number of presets, which is where refresh() lands
        // when no address matches and what chooseItem() treats as no preset.
        presets_->addItem(QStringLiteral("Personalizado"), QString());
    }
    address_->setPlaceholderText(qt(provider.defaultBaseURL));
    modelField_->setPlaceholderText(modelPlaceholder(provider));
    effortGroup_->setVisible(provider.flavor == TalvoKit::Provider::Flavor::anthropic);
    // Comes last because it selects among the presets just added and chooses between field and
    // list by the emptied models_.
    refresh();
}

// Leaves the view without a service. The controls keep their contents, but a later setProvider()
// runs in full even for the same id, and so reads its key again.
void ServiceSettings::forget() {
    provider_.reset();
    searchWork_.drop(search_);
    searching_ = false;
    searchButton_->setBusy(false);
    clearModels();
    searchError_.reset();
}

void ServiceSettings::refresh() {
    if (!provider_)
        return;
    const auto& provider = *provider_;
    const std::string baseURL = preferences_.baseURL(provider);
    const auto presets = provider.presets();
    // The first preset whose address is exactly the current one, else "Personalizado" (last).
    const auto match = std::find_if(presets.begin(), presets.end(), [&](const TalvoKit::Provider::Preset& p) {
        return p.baseURL == baseURL;
    });
    // Without a match the iterator is the end, so the index is the number of presets: with three
    // presets a match on the second gives 1 and no match gives 3, the custom entry.
    presets_->setCurrentIndex(static_cast<int>(match - presets.begin()));
    const bool hinted = match != presets.end() && !match->hint.empty();
    presetHint_->setVisible(hinted && !presets.empty());
    if (hinted)
        presetHint_->setText(qt(match->hint));
    // An emptied address reads back as the default one; it comes back selected, so that the
    // next key the user types replaces it instead of being appended to it.
    const bool emptied = address_->text().isEmpty();
    // emptied has to be read before this line, which may fill the field.
    showText(address_, qt(baseURL));
    if (emptied && address_->hasFocus())
        address_->selectAll();

    const QString model = qt(preferences_.model(provider));
    // An empty models_ means typing the name, a filled one means picking it; exactly one of the
    // two controls is shown.
    modelField_->setVisible(models_.empty());
    modelPicker_->setVisible(!models_.empty());
    // The shortcut has to lead to the control that is visible at the moment.
    modelTitle_->setBuddy(models_.empty() ? static_cast<QWidget*>(modelField_) : modelPicker_);
    if (models_.empty())
        showText(modelField_, model);
    else {
        const QSignalBlocker blocker(modelPicker_);
        // A stored model that is not in the list gives -1, so the list shows no selection instead
        // of a wrong one.
        modelPicker_->setCurrentIndex(
            modelPicker_->findText(model, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }

    const auto effort = preferences_.anthropicEffort();
    // Position and list index agree because addEffortGroup() added the entries in this same order.
    const auto* const position = std::find(TalvoKit::AnthropicBackend::allEfforts.begin(),
                                           TalvoKit::AnthropicBackend::allEfforts.end(), effort);
    effort_->setCurrentIndex(static_cast<int>(position - TalvoKit::AnthropicBackend::allEfforts.begin()));
    showSearchStatus();
}

void ServiceSettings::chooseItem(int index) {
    if (!provider_)
        return;
    const auto presets = provider_->presets();
    if (index < 0 || index >= static_cast<int>(presets.size()))
        return; // "Personalizado" leaves the address as it is
    // The listed models came from the previous address; without them refresh() goes back to the
    // text field.
    clearModels();
    preferences_.setBaseURL(presets[static_cast<std::size_t>(index)].baseURL, *provider_);
    refresh(); // also when the address was that preset's already and nothing was stored
}

void ServiceSettings::search() {
    // searching_ stays set until the result arrives or the service changes, so a second call
    // cannot start a parallel search.
    if (!provider_ || searching_)
        return;
    searching_ = true;
    searchError_.reset();
    // Disabling the button parks its keyboard focus on the surrounding group; when the work ends
    // it takes the focus back, provided the group still has it.
    searchButton_->setBusy(true);
    showSearchStatus();
    // Provider, key and address are copied before the work starts, so the background task reads
    // neither the preferences nor the widgets, and later edits do not alter a request under way.
    const TalvoKit::Provider provider = *provider_;
    const std::string apiKey = Preferences::apiKey(provider);
    const std::string baseURL = preferences_.baseURL(provider);
    search_ = searchWork_.start<std::vector<std::string>>(
        [provider, apiKey, baseURL](const std::stop_token& stop) {
            return TalvoKit::ModelDiscovery::list(provider, apiKey, baseURL, stop);
        },
        [this, provider](BackgroundWork::Outcome<std::vector<std::string>> outcome) {
            // The handle is cleared first, as the work it stood for is over. This handler changes
            // widgets, so it must run on their thread.
            search_.reset();
            searching_ = false;
            searchButton_->setBusy(false);
            if (outcome.value) {
                models_ = std::move(*outcome.value);
                // An answer without models is reported like an error, and refresh() then keeps the
                // text field so that a name can still be typed.
                if (models_.empty())
                    searchError_ = QStringLiteral("El servicio no devolvió ningún modelo.");
            } else {
                // A failed search also discards the list of an earlier successful one.
                models_.clear();
                searchError_ = qt(outcome.error);
            }
            {
                const QSignalBlocker blocker(modelPicker_);
                modelPicker_->clear();
                for (const auto& model : models_)
                    modelPicker_->addItem(qt(model));
            }
            // Uses the captured provider, so the model is stored for the service that was asked.
            // If the stored model is not offered, the first one replaces it: with "a" and "b"
            // listed and "c" stored, "a" is stored. After a failed or empty search the stored
            // model stays.
            const std::string current = preferences_.model(provider);
            if (!models_.empty() && std::find(models_.begin(), models_.end(), current) == models_.end())
                preferences_.setModel(models_.front(), provider);
            // Switches between field and list, selects the model and updates the status text in
            // one go, so it has to follow the changes above.
            refresh();
        });
}

// Empties the list and its picker together. It does not swap the visible control; that happens in
// the next refresh().
void ServiceSettings::clearModels() {
    models_.clear();
    const QSignalBlocker blocker(modelPicker_);
    modelPicker_->clear();
}

void ServiceSettings::showSearchStatus() {
    if (!provider_)
        return;
    // An error takes precedence over the model count, and the hint is what remains when there is
    // neither.
    if (searchError_) {
        SettingsStyle::makeSmall(searchStatus_, SettingsStyle::orange());
        searchStatus_->setText(*searchError_);
    } else if (!models_.empty()) {
        SettingsStyle::makeSmall(searchStatus_);
        searchStatus_->setText(QString::number(models_.size()) + QStringLiteral(" modelos disponibles."));
    } else {
        // The style is set again in each branch because the label may still have the colour of an
        // earlier error.
        SettingsStyle::makeSmall(searchStatus_);
        searchStatus_->setText(QStringLiteral("«Buscar» le pregunta a ") + qt(provider_->name) +
                               QStringLiteral(" qué modelos podés usar con tu clave."));
    }
}

} // namespace DoravIVA
