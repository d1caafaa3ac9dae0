#include "DoravIVA/Model/Preferences.h"

#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Translate/Engines/Keychain.h"

#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>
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
constexpr const char* rebreakLinesKey = "rebreakLines";
constexpr const char* maxLineLengthKey = "maxLineLength";
constexpr const char* maxLinesKey = "maxLines";
constexpr const char* condenseKey = "condense";
constexpr const char* ffmpegDirectoryKey = "ffmpegDirectory";
constexpr const char* briefKey = "brief";

constexpr const char* defaultProviderID = "anthropic";
constexpr const char* defaultCliModel = "sonnet";
constexpr const char* defaultEffort = "low";
/// The one job setting whose stored default is not the job's own: a track the user adds here
/// becomes the default one, while a job on its own leaves the other tracks' flags alone.
constexpr bool defaultMakeDefault = true;

/// The job's own defaults, written down once in `JobOptions`; every other stored job setting
/// falls back to them.
const JobOptions& jobDefaults() {
    static const JobOptions defaults;
    return defaults;
}

/// "provider.<id>.<field>": each provider keeps its own model and address.
QString providerKey(const Provider& provider, const char* field) {
    return QStringLiteral("provider.") + QString::fromStdString(provider.id) + QLatin1Char('.') +
           QLatin1String(field);
}

/// The application's data folder: where the cache and the guides of unwritable folders live.
/// The folder of the program's own data, or none without a home: Qt takes a missing $HOME for
/// the root folder, and the password database knows better; with neither, nothing is kept.
fs::path dataRoot() {
    const auto isSet = [](const char* name) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the program sets the environment
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    fs::path root;
    if (isSet("HOME") || isSet("XDG_DATA_HOME"))
        root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    else if (const auto entry = Files::homeDirectory())
        root = *entry / ".local" / "share";
    return root.empty() ? root : root / "DoravIVA";
}

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

Preferences::Preferences(QObject* parent)
    : QObject(parent), settings_(QSettings::NativeFormat, QSettings::UserScope, "DoravIVA", "DoravIVA") {}

std::string Preferences::text(const char* key, std::string_view fallback) const {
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
    return text(variantKey, rawValue(jobDefaults().variant));
}
void Preferences::setVariantRaw(const std::string& raw) {
    store(variantKey, qt(raw));
}
bool Preferences::stripSDH() const {
    return boolean(stripSDHKey, jobDefaults().stripSDH);
}
void Preferences::setStripSDH(bool on) {
    store(stripSDHKey, on);
}
bool Preferences::sidecar() const {
    return boolean(sidecarKey, jobDefaults().sidecar);
}
void Preferences::setSidecar(bool on) {
    store(sidecarKey, on);
}
bool Preferences::stripParens() const {
    return boolean(stripParensKey, jobDefaults().stripParens);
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
    return text(trackTitleKey, jobDefaults().trackTitle);
}
void Preferences::setTrackTitle(const std::string& title) {
    store(trackTitleKey, qt(title));
}
int Preferences::batchSize() const {
    return integer(batchSizeKey, jobDefaults().batchSize);
}
void Preferences::setBatchSize(int size) {
    store(batchSizeKey, size);
}
int Preferences::concurrency() const {
    // A settings file edited by hand may hold any number; a job never sends more than the cap.
    return std::clamp(integer(concurrencyKey, jobDefaults().concurrency), 1, JobOptions::maxConcurrency);
}
void Preferences::setConcurrency(int count) {
    store(concurrencyKey, count);
}
bool Preferences::useCache() const {
    return boolean(useCacheKey, jobDefaults().useCache);
}
void Preferences::setUseCache(bool on) {
    store(useCacheKey, on);
}
bool Preferences::rebreakLines() const {
    return boolean(rebreakLinesKey, jobDefaults().rebreakLines);
}
void Preferences::setRebreakLines(bool on) {
    store(rebreakLinesKey, on);
}
int Preferences::maxLineLength() const {
    return integer(maxLineLengthKey, jobDefaults().lineLimits.maxLineLength);
}
void Preferences::setMaxLineLength(int characters) {
    store(maxLineLengthKey, characters);
}
int Preferences::maxLines() const {
    return integer(maxLinesKey, jobDefaults().lineLimits.maxLines);
}
void Preferences::setMaxLines(int lines) {
    store(maxLinesKey, lines);
}
bool Preferences::condense() const {
    return boolean(condenseKey, jobDefaults().condense);
}
void Preferences::setCondense(bool on) {
    store(condenseKey, on);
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
    return spanishVariantFromRaw(variantRaw()).value_or(jobDefaults().variant);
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
    // An Anthropic key goes to Anthropic's own address: only a run's own --base-url names a
    // gateway for it.
    const std::string address =
        chosen.flavor == Provider::Flavor::anthropic ? chosen.defaultBaseURL : baseURL(chosen);
    return EngineConfiguration::make(chosen, std::move(key), address, model(chosen), anthropicEffort(),
                                     cliModel(), cliBinaryPath());
}

JobOptions Preferences::makeJobOptions(const std::optional<fs::path>& output,
                                       std::optional<int64_t> forcedTrack, bool force) const {
    JobOptions options = jobDefaults();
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
    options.rebreakLines = rebreakLines();
    options.lineLimits = {.maxLineLength = maxLineLength(), .maxLines = maxLines()};
    options.condense = condense();
    options.outputPath = output;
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
    const fs::path root = dataRoot();
    return root.empty() ? root : root / "Guias";
}

fs::path Preferences::cacheDirectory() {
    const fs::path root = dataRoot();
    if (root.empty())
        return {};
    fs::path folder = root / "Cache";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    fs::permissions(folder, fs::perms::owner_all, ignored);
    return folder;
}

} // namespace DoravIVA
