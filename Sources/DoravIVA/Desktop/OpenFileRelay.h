#pragma once

#include <QObject>
#include <filesystem>
#include <optional>
#include <vector>

namespace DoravIVA {

/// The files that the desktop asked the application to open and the main window has not taken
/// yet: one, or several for a list. One shared instance; the window takes them when it is first
/// shown and whenever `pending` changes.
class OpenFileRelay : public QObject {
    Q_OBJECT

public:
    static OpenFileRelay& shared();

    /// The first pending file.
    std::optional<std::filesystem::path> pending() const;
    void setPending(std::optional<std::filesystem::path> file);
    void setPendingFiles(std::vector<std::filesystem::path> files);
    /// Returns the first pending file and clears them all.
    std::optional<std::filesystem::path> take();
    /// Returns every pending file and clears them.
    std::vector<std::filesystem::path> takeAll();

signals:
    void pendingChanged();

private:
    OpenFileRelay() = default;

    std::vector<std::filesystem::path> pending_;
};

} // namespace DoravIVA
