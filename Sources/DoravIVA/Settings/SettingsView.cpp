#include "DoravIVA/Settings/SettingsView.h"

#include "DoravIVA/Model/Preferences.h"
#include "DoravIVA/Settings/BusyButton.h"
#include "DoravIVA/Settings/ClaudeCLISettings.h"
#include "DoravIVA/Settings/ProviderPicker.h"
#include "DoravIVA/Settings/ServiceSettings.h"
#include "DoravIVA/Settings/SettingsStyle.h"
#include "DoravIVA/Settings/StatusLine.h"
#include "DoravIVA/Settings/ToolsSection.h"
#include "DoravIVA/Widgets/Notice.h"
#include "TalvoKit/Translate/Engines/EngineConfiguration.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace DoravIVA {

SettingsView::SettingsView(Preferences& preferences, QWidget* parent)
    : QDialog(parent), preferences_(preferences), testTask_(this) {
    setWindowTitle(QStringLiteral("Ajustes"));
    setModal(true);
    setFixedSize(580, 640);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 14, 20, 14);
    auto* heading = new QLabel(QStringLiteral("Motor de traducción"), this);
    heading->setFont(SettingsStyle::sized(heading, 1.5, QFont::DemiBold));
    header->addWidget(heading);
    header->addStretch();
    auto* close = new QPushButton(QStringLiteral("&Listo"), this);
    close->setObjectName("done");
    close->setDefault(true);
    header->addWidget(close);
    layout->addLayout(header);
    layout->addWidget(SettingsStyle::divider(this));

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a stop of its own: it scrolls to whichever control inside gets the focus.
    scroll_->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget(scroll_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(16);
    picker_ = new ProviderPicker(content);
    column->addWidget(picker_);
    column->addWidget(SettingsStyle::divider(content));
    service_ = new ServiceSettings(preferences_, content);
    column->addWidget(service_);
    cli_ = new ClaudeCLISettings(preferences_, content);
    column->addWidget(cli_);
    echoNote_ = new QLabel(QString::fromStdString(TalvoKit::Provider::echo().note), content);
    echoNote_->setObjectName("echoNote");
    SettingsStyle::makeSmall(echoNote_);
    SettingsStyle::makeCallout(echoNote_, QFont::Normal);
    column->addWidget(echoNote_);
    notice_ = new Notice(Notice::Kind::info, {}, nullptr, content);
    notice_->setObjectName("testNotice");
    notice_->hide();
    column->addWidget(notice_);
    column->addWidget(SettingsStyle::divider(content));
    tools_ = new ToolsSection(preferences_, content);
    column->addWidget(tools_);
    column->addStretch();
    scroll_->setWidget(content);
    layout->addWidget(scroll_, 1);
    layout->addWidget(SettingsStyle::divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 12, 20, 12);
    testButton_ = new BusyButton(QStringLiteral("&Probar conexión"), QStringLiteral("Probando…"), this);
    testButton_->setObjectName("testConnection");
    testButton_->setAutoDefault(false);
    footer->addWidget(testButton_);
    footer->addStretch();
    ready_ = new StatusLine(this);
    ready_->setObjectName("ready");
    ready_->setStatus("checkmark.circle", QStringLiteral("Listo para traducir"), SettingsStyle::green());
    footer->addWidget(ready_, 0, Qt::AlignVCenter);
    layout->addLayout(footer);

    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(picker_, &ProviderPicker::selected, this, &SettingsView::selectProvider);
    connect(testButton_, &QPushButton::clicked, this, &SettingsView::testConnection);
    connect(&preferences_, &Preferences::changed, this, &SettingsView::refresh);
    refresh();
}

SettingsView::~SettingsView() = default;

void SettingsView::selectProvider(const TalvoKit::Provider& provider) {
    // A test still running answers for the service that was chosen when it started: drop it.
    testTask_.drop();
    testing_ = false;
    testButton_->setBusy(false);
    testMessage_.reset();
    showTestResult();
    preferences_.setProviderIDStorage(provider.id);
    refresh(); // also when the provider was chosen already and nothing was stored
}

void SettingsView::testConnection() {
    if (testing_)
        return;
    // The previous result stays on screen until this one replaces it.
    testing_ = true;
    testButton_->setBusy(true);
    const TalvoKit::EngineConfiguration configuration = preferences_.engineConfiguration();
    testTask_.start<std::string>(
        [configuration](std::stop_token stop) {
            // Building fails, without any request, when something is missing.
            const auto backend = configuration.makeBackend();
            backend->preflight(std::move(stop));
            return backend->label();
        },
        [this](BackgroundTask::Outcome<std::string> outcome) {
            testOK_ = outcome.value.has_value();
            testMessage_ = testOK_ ? QString::fromStdString(*outcome.value) +
                                         QStringLiteral(" respondió correctamente. Todo listo.")
                                   : QString::fromStdString(outcome.error);
            testing_ = false;
            testButton_->setBusy(false);
            showTestResult();
            // Scrolled to once the notice has been laid out, which happens after this returns.
            QMetaObject::invokeMethod(
                this, [this] { scroll_->ensureWidgetVisible(notice_); }, Qt::QueuedConnection);
            emit connectionTested();
        });
}

void SettingsView::revealDetails() {
    QWidget* details = service_->isVisibleTo(this) ? static_cast<QWidget*>(service_)
                       : cli_->isVisibleTo(this)   ? static_cast<QWidget*>(cli_)
                                                   : echoNote_;
    scroll_->widget()->layout()->activate();
    scroll_->verticalScrollBar()->setValue(details->y() - 16); // clamped to the scroll range
}

void SettingsView::done(int result) {
    // Whatever is still running is no longer anyone's business; the next showing starts afresh.
    testTask_.drop();
    testing_ = false;
    testButton_->setBusy(false);
    testMessage_.reset();
    showTestResult();
    service_->forget();
    QDialog::done(result);
}

void SettingsView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    refresh();
}

void SettingsView::refresh() {
    const TalvoKit::Provider& provider = preferences_.provider();
    picker_->setSelected(provider);
    const auto flavor = provider.flavor;
    const bool service =
        flavor != TalvoKit::Provider::Flavor::claudeCLI && flavor != TalvoKit::Provider::Flavor::echo;
    if (service) {
        service_->setProvider(provider);
        service_->refresh();
    } else
        service_->forget();
    service_->setVisible(service);
    cli_->setVisible(flavor == TalvoKit::Provider::Flavor::claudeCLI);
    cli_->refresh();
    echoNote_->setVisible(flavor == TalvoKit::Provider::Flavor::echo);
    tools_->refresh();
    ready_->setVisible(!preferences_.engineConfiguration().missingRequirement());
}

void SettingsView::showTestResult() {
    notice_->setVisible(testMessage_.has_value());
    if (testMessage_)
        notice_->setNotice(testOK_ ? Notice::Kind::info : Notice::Kind::warning, *testMessage_);
}

} // namespace DoravIVA
