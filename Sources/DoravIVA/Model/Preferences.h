#pragma once

#include "TalvoKit/Job/JobOptions.h"
#include "TalvoKit/Translate/Engines/AnthropicBackend.h"
#include "TalvoKit/Translate/Engines/EngineConfiguration.h"
#include "TalvoKit/Translate/Engines/Provider.h"
#include "TalvoKit/Translate/SpanishVariant.h"

#include <QObject>
#include <QSettings>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace DoravIVA {

/// The user's persistent settings: which translation service to use and how to reach it, the
/// options of a job, and where ffmpeg lives. This is the one place where the stored keys and
/// their defaults are written down. Values live in the per-user settings store of the
/// application; an absent key reads as its default, which is never written back. API keys are
/// never kept here: they live in the key storage under the provider's id.
///
/// Nothing is cached in the object, so a value written through one instance (or by the other
/// front end) is seen by the next read. Every setter that changes a stored value writes it and
/// then emits `changed()`, so that observers re-read the new value. Main thread only.
class Preferences : public QObject {
    Q_OBJECT

public:
    /// The settings store of "DoravIVA" / "DoravIVA" in the platform's native format.
    explicit Preferences(QObject* parent = nullptr);

    std::string providerIDStorage() const;
    void setProviderIDStorage(const std::string& id);
    std::string cliModel() const;
    void setCliModel(const std::string& model);
    std::string cliBinaryPath() const;
    void setCliBinaryPath(const std::string& path);
    std::string anthropicEffortRaw() const;
    void setAnthropicEffortRaw(const std::string& raw);
    std::string variantRaw() const;
    void setVariantRaw(const std::string& raw);
    bool stripSDH() const;
    void setStripSDH(bool on);
    /// Whether a video's translation is written as a subtitle file beside it instead of muxed.
    bool sidecar() const;
    void setSidecar(bool on);
    bool stripParens() const;
    void setStripParens(bool on);
    bool makeDefault() const;
    void setMakeDefault(bool on);
    std::string trackTitle() const;
    void setTrackTitle(const std::string& title);
    int batchSize() const;
    void setBatchSize(int size);
    int concurrency() const;
    void setConcurrency(int count);
    bool useCache() const;
    void setUseCache(bool on);
    /// Whether a run asks the engine for a brief of the film before the first batch. Until the
    /// user chooses, on for engines in the cloud and off for a local server and the test engine
    /// (`briefByDefault` of the chosen provider).
    bool brief() const;
    void setBrief(bool on);
    /// The stored choice; none when the user never made one.
    std::optional<bool> briefChoice() const;
    static bool briefByDefault(const TalvoKit::Provider& provider);
    std::string ffmpegDirectory() const;
    void setFfmpegDirectory(const std::string& directory);

    /// The catalog entry of the stored id; an id the catalog does not know gives Anthropic.
    const TalvoKit::Provider& provider() const;
    void setProvider(const TalvoKit::Provider& provider);
    /// The stored register; a text that is no register's raw value gives `neutro`.
    TalvoKit::SpanishVariant variant() const;
    void setVariant(TalvoKit::SpanishVariant variant);
    /// The stored effort; a text that is no effort's raw value gives `low`.
    TalvoKit::AnthropicBackend::Effort anthropicEffort() const;
    void setAnthropicEffort(TalvoKit::AnthropicBackend::Effort effort);

    /// The model chosen for `provider`; empty when none was chosen (no fallback).
    std::string model(const TalvoKit::Provider& provider) const;
    /// Stores the model of `provider`; an empty text is stored as such, not removed.
    void setModel(const std::string& model, const TalvoKit::Provider& provider);
    /// The address chosen for `provider`, or its default address when none or an empty one is stored.
    std::string baseURL(const TalvoKit::Provider& provider) const;
    void setBaseURL(const std::string& baseURL, const TalvoKit::Provider& provider);

    /// The API key of `provider`: the one in the key storage, else one that the storage would
    /// not take and that is kept in memory for the rest of this session.
    static std::string apiKey(const TalvoKit::Provider& provider);
    /// Stores the API key of `provider` (an empty one removes it) and notifies. Returns false
    /// when the key storage did not take it; the key is then kept for this session only, so that
    /// what the user typed still works until the program ends.
    bool setAPIKey(const std::string& key, const TalvoKit::Provider& provider);

    /// The engine settings of the chosen provider, assembled anew on every call; the API key is
    /// `apiKey`, read from the key storage each time, for every provider.
    TalvoKit::EngineConfiguration engineConfiguration() const;

    /// The stored job options with the choices of one run. Stored numbers are passed on as
    /// they are; the job itself keeps them in range.
    TalvoKit::JobOptions makeJobOptions(const std::optional<std::filesystem::path>& output,
                                        std::optional<int64_t> forcedTrack, bool force) const;

    /// "DoravIVA/Cache" in the user's application-data folder. Every call creates the folder
    /// when it is missing; a failure to create it is ignored and the address returned anyway.
    static std::filesystem::path cacheDirectory();

    /// "DoravIVA/Guias" in the user's application-data folder: the glossaries and instructions of
    /// folders that cannot be written. Not created here; the first save creates it.
    static std::filesystem::path guideDirectory();

    /// Where the settings store keeps its file (for the INI format of Linux).
    QString fileName() const { return settings_.fileName(); }

signals:
    void changed();

private:
    std::string text(const char* key, const char* fallback) const;
    bool boolean(const char* key, bool fallback) const;
    int integer(const char* key, int fallback) const;
    /// Writes `value` under `key` and notifies, unless the store already holds exactly it.
    void store(const QString& key, const QVariant& value);

    QSettings settings_;
};

} // namespace DoravIVA
