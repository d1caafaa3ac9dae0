#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <optional>

class QLocalServer;

namespace DoravIVA {

/// Keeps one running application per user. The first launch listens on a local socket that
/// only its user can reach; a later launch hands its file over that socket and exits.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QString name = defaultName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    /// "doraviva-" and the user's numeric id, in the user's runtime folder when there is one.
    static QString defaultName();

    /// Hands `file` (or just a wake-up when none) to an application already listening under
    /// this name. True when one took it.
    bool handOver(const std::optional<std::filesystem::path>& file) const;
    /// Starts listening, replacing a socket left behind by an application that ended abruptly.
    /// False when another launch listens already (hand over to it) or the socket cannot be made.
    bool listen();

signals:
    /// Another launch asked to open this file.
    void fileReceived(const std::filesystem::path& file);
    /// Another launch was started; the window should come forward.
    void activated();

private:
    QString name_;
    QLocalServer* server_ = nullptr;
};

} // namespace DoravIVA
