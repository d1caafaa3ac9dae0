#include "DoravIVA/Model/Preferences.h"

#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Translate/Engines/Keychain.h"

#include <QStandardPaths>
#include <limits>
#include <map>
#include <system_error>

namespace DoravIVA {
namespace fs = std::filesystem;
using namespace TalvoKit;

namespace {

// The stored keys and their defaults.
constexpr const char* providerIDKey = "providerID";
constexpr const char* cliModelKey = "cliModel";
constexpr const char* cliBinaryPathKey = "cliBinaryPath";
constexpr const char* anthropicEffortKey = "anthropicEffort";
constexpr const char* variantKey = "variant";
constexpr const char* stripSDHKey = "stripSDH";
constexpr const char* sidecarKey = "sidecar";
constexpr const char* stripParensKey = "stripParens";
constexpr const char* makeDefaultKey = "makeDefault";
constexpr const char* trackTitleKey = "trackTitle";
constexpr const char* batchSizeKey = "batchSize";
constexpr const char* concurrencyKey = "concurrency";
constexpr const char* useCacheKey = "useCache";
constexpr const char* ffmpegDirectoryKey = "ffmpegDirectory";
constexpr const char* briefKey = "brief";

constexpr const char* defaultProviderID = "anthropic";
constexpr const char* defaultCliModel = "sonnet";
constexpr const char* defaultEffort = "low";
constexpr const char* defaultVariant = "neutro";
constexpr bool defaultStripSDH = false;
constexpr bool defaultSidecar = false;
constexpr bool defaultStripParens = true;
constexpr bool defaultMakeDefault = true;
constexpr const char* defaultTrackTitle = "Español (traducido)";
constexpr int defaultBatchSize = 40;
constexpr int defaultConcurrency = 3;
constexpr bool defaultUseCache = true;

/// "provider.<id>.<field>": each provider keeps its own model and address.
QString providerKey(const Provider& provider, const char* field) {
    return QStringLiteral("provider.") + QString::fromStdString(provider.id) + QLatin1Char('.') +
           QLatin1String(field);
}

/// The application's data folder: where the cache and the guides of unwritable folders live.
fs::path dataRoot() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without a data folder (no home at all) the files go to the temporary folder rather than
    // to a folder relative to wherever the program was started.
    return (base.isEmpty() ? Files::temporaryDirectory() : fs::path(base.toStdString())) / "DoravIVA";
}

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

Preferences::Preferences(QObject* parent)
    : QObject(parent), settings_(QSettings::NativeFormat, QSettings::UserScope, "DoravIVA", "DoravIVA") {}

std::string Preferences::text(const char* key, const char* fallback) const {
    const QVariant value = settings_.value(key);
    return value.isValid() ? value.toString().toStdString() : std::string(fallback);
}

// A stored value that is not a Boolean or a whole number of the expected kind (a hand-edited
// file, another program's value) reads as the default rather than as whatever Qt would make of it.
bool Preferences::boolean(const char* key, bool fallback) const {
    const QVariant value = settings_.value(key);
    if (!value.isValid())
        return fallback;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString raw = value.toString().trimmed().toLower();
    if (raw == QLatin1String("true") || raw == QLatin1String("1"))
        return true;
    if (raw == QLatin1String("false") || raw == QLatin1String("0"))
        return false;
    return fallback;
}

int Preferences::integer(const char* key, int fallback) const {
    const QVariant value = settings_.value(key);
    if (!value.isValid() || value.typeId() == QMetaType::Bool)
        return fallback;
    bool ok = false;
    const qlonglong number = value.typeId() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok)
                                                                  : value.toLongLong(&ok);
    if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(number);
}

void Preferences::store(const QString& key, const QVariant& value) {
    if (settings_.contains(key) && settings_.value(key).toString() == value.toString())
        return;
    settings_.setValue(key, value);
    settings_.sync();
    emit changed();
}

std::string Preferences::providerIDStorage() const {
    return text(providerIDKey, defaultProviderID);
}
void Preferences::setProviderIDStorage(const std::string& id) {
    store(providerIDKey, qt(id));
}
std::string Preferences::cliModel() const {
    return text(cliModelKey, defaultCliModel);
}
void Preferences::setCliModel(const std::string& model) {
    store(cliModelKey, qt(model));
}
std::string Preferences::cliBinaryPath() const {
    return text(cliBinaryPathKey, "");
}
void Preferences::setCliBinaryPath(const std::string& path) {
    store(cliBinaryPathKey, qt(path));
}
std::string Preferences::anthropicEffortRaw() const {
    return text(anthropicEffortKey, defaultEffort);
}
void Preferences::setAnthropicEffortRaw(const std::string& raw) {
    store(anthropicEffortKey, qt(raw));
}
std::string Preferences::variantRaw() const {
    return text(variantKey, defaultVariant);
}
void Preferences::setVariantRaw(const std::string& raw) {
    store(variantKey, qt(raw));
}
bool Preferences::stripSDH() const {
    return boolean(stripSDHKey, defaultStripSDH);
}
void Preferences::setStripSDH(bool on) {
    store(stripSDHKey, on);
}
bool Preferences::sidecar() const {
    return boolean(sidecarKey, defaultSidecar);
}
void Preferences::setSidecar(bool on) {
    store(sidecarKey, on);
}
bool Preferences::stripParens() const {
    return boolean(stripParensKey, defaultStripParens);
}
void Preferences::setStripParens(bool on) {
    store(stripParensKey, on);
}
bool Preferences::makeDefault() const {
    return boolean(makeDefaultKey, defaultMakeDefault);
}
void Preferences::setMakeDefault(bool on) {
    store(makeDefaultKey, on);
}
std::string Preferences::trackTitle() const {
    return text(trackTitleKey, defaultTrackTitle);
}
void Preferences::setTrackTitle(const std::string& title) {
    store(trackTitleKey, qt(title));
}
int Preferences::batchSize() const {
    return integer(batchSizeKey, defaultBatchSize);
}
void Preferences::setBatchSize(int size) {
    store(batchSizeKey, size);
}
int Preferences::concurrency() const {
    return integer(concurrencyKey, defaultConcurrency);
}
void Preferences::setConcurrency(int count) {
    store(concurrencyKey, count);
}
bool Preferences::useCache() const {
    return boolean(useCacheKey, defaultUseCache);
}
void Preferences::setUseCache(bool on) {
    store(useCacheKey, on);
}
std::string Preferences::ffmpegDirectory() const {
    return text(ffmpegDirectoryKey, "");
}
void Preferences::setFfmpegDirectory(const std::string& directory) {
    store(ffmpegDirectoryKey, qt(directory));
}

const Provider& Preferences::provider() const {
    return Provider::byID(providerIDStorage());
}
void Preferences::setProvider(const Provider& provider) {
    setProviderIDStorage(provider.id);
}

SpanishVariant Preferences::variant() const {
    return spanishVariantFromRaw(variantRaw()).value_or(SpanishVariant::neutro);
}
void Preferences::setVariant(SpanishVariant variant) {
    setVariantRaw(std::string(rawValue(variant)));
}

AnthropicBackend::Effort Preferences::anthropicEffort() const {
    return effortFromRaw(anthropicEffortRaw()).value_or(AnthropicBackend::Effort::low);
}
void Preferences::setAnthropicEffort(AnthropicBackend::Effort effort) {
    setAnthropicEffortRaw(std::string(rawValue(effort)));
}

std::string Preferences::model(const Provider& provider) const {
    return settings_.value(providerKey(provider, "model")).toString().toStdString();
}
void Preferences::setModel(const std::string& model, const Provider& provider) {
    store(providerKey(provider, "model"), qt(model));
}

std::string Preferences::baseURL(const Provider& provider) const {
    const QString stored = settings_.value(providerKey(provider, "baseURL")).toString();
    return stored.isEmpty() ? provider.defaultBaseURL : stored.toStdString();
}
void Preferences::setBaseURL(const std::string& baseURL, const Provider& provider) {
    store(providerKey(provider, "baseURL"), qt(baseURL));
}

namespace {

/// Keys the secret store would not take, by provider id, kept in memory until the program ends.
std::map<std::string, std::string>& sessionKeys() {
    static std::map<std::string, std::string> keys;
    return keys;
}

} // namespace

std::string Preferences::apiKey(const Provider& provider) {
    std::string stored = Keychain::get(provider.id);
    if (!stored.empty())
        return stored;
    const auto kept = sessionKeys().find(provider.id);
    return kept != sessionKeys().end() ? kept->second : std::string();
}

bool Preferences::setAPIKey(const std::string& key, const Provider& provider) {
    Keychain::set(key, provider.id);
    // The store promises silence, so whether it took the key is read back.
    const bool stored = Keychain::get(provider.id) == key;
    if (stored || key.empty())
        sessionKeys().erase(provider.id);
    else
        sessionKeys()[provider.id] = key;
    emit changed();
    return stored;
}

EngineConfiguration Preferences::engineConfiguration() const {
    const Provider& chosen = provider();
    std::string key = apiKey(chosen);
    return EngineConfiguration::make(chosen, std::move(key), baseURL(chosen), model(chosen),
                                     anthropicEffort(), cliModel(), cliBinaryPath());
}

JobOptions Preferences::makeJobOptions(const std::optional<fs::path>& output,
                                       std::optional<int64_t> forcedTrack, bool force) const {
    JobOptions options;
    options.variant = variant();
    options.stripSDH = stripSDH();
    options.stripParens = stripParens();
    options.sidecar = sidecar();
    options.makeDefault = makeDefault();
    options.trackTitle = trackTitle();
    options.batchSize = batchSize();
    options.concurrency = concurrency();
    options.useCache = useCache();
    options.brief = brief();
    options.guideDirectory = guideDirectory();
    options.outputURL = output;
    options.forcedTrackIndex = forcedTrack;
    options.force = force;
    return options;
}

std::optional<bool> Preferences::briefChoice() const {
    if (!settings_.contains(briefKey))
        return std::nullopt;
    // Both fallbacks agree only on a value that really is a Boolean.
    const bool asTrue = boolean(briefKey, true);
    return asTrue == boolean(briefKey, false) ? std::optional(asTrue) : std::nullopt;
}

bool Preferences::briefByDefault(const Provider& provider) {
    // A local server or the test engine costs nothing per request but time, and a small local
    // model answers a brief poorly; a cloud engine settles names well for one short request.
    return provider.flavor != Provider::Flavor::echo && provider.id != "local";
}

bool Preferences::brief() const {
    return briefChoice().value_or(briefByDefault(provider()));
}

void Preferences::setBrief(bool on) {
    store(briefKey, on);
}

fs::path Preferences::guideDirectory() {
    return dataRoot() / "Guias";
}

fs::path Preferences::cacheDirectory() {
    fs::path folder = dataRoot() / "Cache";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return folder;
}

} // namespace DoravIVA
