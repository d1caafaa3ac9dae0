#pragma once

#include <QObject>
#include <filesystem>
#include <optional>

namespace DoravIVA {

/// A file that the desktop asked the application to open and the main window has not taken
/// yet. One shared instance; the window takes the file when it is first shown and whenever
/// `pending` changes.
class OpenFileRelay : public QObject {
    Q_OBJECT

public:
    static OpenFileRelay& shared();

    const std::optional<std::filesystem::path>& pending() const { return pending_; }
    void setPending(std::optional<std::filesystem::path> file);
    /// Returns the pending file and clears it.
    std::optional<std::filesystem::path> take();

signals:
    void pendingChanged();

private:
    OpenFileRelay() = default;

    std::optional<std::filesystem::path> pending_;
};

} // namespace DoravIVA
