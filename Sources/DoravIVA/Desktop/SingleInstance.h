#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

class QLocalServer;

namespace DoravIVA {

/// Keeps one running application per user. The first launch listens on a local socket that
/// only its user can reach; a later launch hands its files over that socket and exits.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QString name = defaultName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    /// "doraviva-" and the user's numeric id, in the user's runtime folder when there is one.
    static QString defaultName();

    /// Hands `files` (or just a wake-up when there are none) to an application already
    /// listening under this name. True when one took them.
    bool handOver(const std::vector<std::filesystem::path>& files) const;
    /// Starts listening, replacing a socket left behind by an application that ended abruptly.
    /// False when another launch listens already (hand over to it) or the socket cannot be made.
    bool listen();

signals:
    /// Another launch asked to open these files (one, or several for a list).
    void filesReceived(const std::vector<std::filesystem::path>& files);
    /// Another launch was started; the window should come forward.
    void activated();

private:
    QString name_;
    QLocalServer* server_ = nullptr;
};

} // namespace DoravIVA
