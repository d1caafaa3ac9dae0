#include "DoravIVA/Desktop/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <unistd.h>

namespace DoravIVA {
namespace {

constexpr int handOverTimeout = 2000;
/// A path is far below this; anything longer is not from our own launcher.
constexpr qint64 longestMessage = qint64{64} * 1024;

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultName() {
    const QString file = QStringLiteral("doraviva-%1").arg(::getuid());
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? file : QDir(runtime).filePath(file);
}

bool SingleInstance::handOver(const std::vector<std::filesystem::path>& files) const {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(handOverTimeout))
        return false;
    // Each path ends at a NUL byte, the one byte that no path can hold, and an empty one ends
    // the message; nothing else is sent.
    QByteArray message;
    for (const auto& file : files) {
        message.append(QByteArray::fromStdString(file.string()));
        message.append('\0');
    }
    message.append('\0');
    socket.write(message);
    if (!socket.waitForBytesWritten(handOverTimeout))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(handOverTimeout);
    return true;
}

bool SingleInstance::listen() {
    // Another launch may have started listening since our hand-over found nobody. Listening
    // with access options replaces whatever socket file has the name, so ask first.
    {
        QLocalSocket probe;
        probe.connectToServer(name_);
        if (probe.waitForConnected(handOverTimeout)) {
            probe.abort();
            return false;
        }
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        // Nobody answers, so a socket file still here was left by an application that crashed.
        QLocalServer::removeServer(name_);
        if (!server_->listen(name_))
            return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (socket->bytesAvailable() > longestMessage) {
                    socket->abort();
                    return;
                }
                const QByteArray buffered = socket->peek(socket->bytesAvailable());
                std::vector<std::filesystem::path> files;
                qsizetype start = 0;
                for (qsizetype end = buffered.indexOf('\0'); end != start;
                     end = buffered.indexOf('\0', start)) {
                    if (end < 0)
                        return; // the rest is still on its way
                    files.emplace_back(buffered.mid(start, end - start).toStdString());
                    start = end + 1;
                }
                socket->read(start + 1);
                socket->disconnectFromServer();
                emit activated();
                if (!files.empty())
                    emit filesReceived(files);
            });
        }
    });
    return true;
}

} // namespace DoravIVA
