/*
 * Finds, reads and saves the glossary and instructions that belong to a folder of videos. Each has
 * two possible places, and saving tries the folder first and the application's directory second
 * through `writeWhereWritable`. Reading merges the two glossaries but takes the instructions from
 * one place only. An empty application path means throughout that there is no second place.
 */
#include "TalvoKit/Translate/FolderGuide.h"

#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/GlossaryFile.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <system_error>

namespace TalvoKit {
namespace fs = std::filesystem;
namespace {

/// FNV-1a 64 of the folder's path in hexadecimal: a stable file name for it.
std::string nameOf(const fs::path& folder) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // The path is made absolute and normalized first, so "videos" and "./videos" hash alike from
    // the same working directory.
    for (const char c : fs::absolute(folder).lexically_normal().string()) {
        // Without the cast, a byte above 0x7F could be sign-extended and flip the upper bits of
        // the hash as well.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    // Sixteen hexadecimal digits and the terminating null; `%016llx` pads with zeros, so the names
    // have a fixed length.
    std::array<char, 17> hex{};
    std::snprintf(hex.data(), hex.size(), "%016llx", static_cast<unsigned long long>(hash));
    return hex.data();
}

/// Runs `write` on the folder's path, or, when the folder refuses it, on the application's.
FolderGuide::Place writeWhereWritable(const fs::path& folderPath, const fs::path& applicationPath,
                                      const std::function<void(const fs::path&)>& write) {
    try {
        write(folderPath);
        return FolderGuide::Place::folder;
    } catch (const std::exception&) {
        // With no second place to try, the first error goes on to the caller unchanged. Otherwise
        // it is dropped, and a failure of the second write is the one reported.
        if (applicationPath.empty())
            throw;
    }
    fs::create_directories(applicationPath.parent_path());
    write(applicationPath);
    return FolderGuide::Place::application;
}

// Gives an empty text for an empty path or an absent file. The error-code form of `exists` keeps a
// failed lookup from throwing.
std::string readText(const fs::path& path) {
    std::error_code error;
    if (path.empty() || !fs::exists(path, error))
        return {};
    return Text::trimmed(Files::readAll(path));
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    if (!path.empty())
        fs::remove(path, ignored);
}

} // namespace

FolderGuide::FolderGuide(fs::path folder, fs::path applicationDirectory)
    : folder_(folder.empty() ? fs::path(".") : std::move(folder)),
      applicationDirectory_(std::move(applicationDirectory)) {}

// The empty path must stay empty here: joining it with a name would yield a relative path that the
// callers would take for a real place.
fs::path FolderGuide::applicationPath(const char* extension) const {
    return applicationDirectory_.empty() ? fs::path() : applicationDirectory_ / (nameOf(folder_) + extension);
}

fs::path FolderGuide::folderGlossaryPath() const {
    return folder_ / GlossaryFile::folderFileName;
}

fs::path FolderGuide::applicationGlossaryPath() const {
    return applicationPath(".tsv");
}

fs::path FolderGuide::folderInstructionsPath() const {
    return folder_ / instructionsFileName;
}

fs::path FolderGuide::applicationInstructionsPath() const {
    return applicationPath(".txt");
}

Glossary FolderGuide::glossary() const {
    Glossary found = GlossaryFile::readIfPresent(folderGlossaryPath()).value_or(Glossary());
    // The folder's entries come first in the merge, so they win when both places hold the same
    // original.
    if (const auto path = applicationGlossaryPath(); !path.empty())
        if (auto kept = GlossaryFile::readIfPresent(path))
            found = found.mergedWith(*kept);
    return found;
}

std::string FolderGuide::instructions() const {
    std::string text = readText(folderInstructionsPath());
    // The text is already trimmed, so a folder file of blanks alone also falls through to the
    // application's.
    return text.empty() ? readText(applicationInstructionsPath()) : text;
}

FolderGuide::Place FolderGuide::saveGlossary(const Glossary& glossary) const {
    const Place place =
        writeWhereWritable(folderGlossaryPath(), applicationGlossaryPath(),
                           [&](const fs::path& path) { GlossaryFile::write(path, glossary); });
    // A copy left behind would be merged back by `glossary`, bringing back entries that the saved
    // glossary no longer has.
    if (place == Place::folder)
        removeQuietly(applicationGlossaryPath());
    return place;
}

// Unlike `saveGlossary`, this leaves the application's copy alone: appending does not carry over
// its entries, and `glossary` still merges them.
FolderGuide::Place FolderGuide::addProposed(const std::vector<Glossary::Entry>& entries) const {
    return writeWhereWritable(folderGlossaryPath(), applicationGlossaryPath(),
                              [&](const fs::path& path) { GlossaryFile::append(path, entries); });
}

FolderGuide::Place FolderGuide::saveInstructions(const std::string& instructions) const {
    const std::string text = Text::trimmed(instructions);
    const Place place = writeWhereWritable(
        folderInstructionsPath(), applicationInstructionsPath(), [&](const fs::path& path) {
            if (text.empty()) {
                // Removing a file that does not exist sets no error, so clearing absent
                // instructions succeeds. A real failure is thrown because `writeWhereWritable`
                // reacts to exceptions only.
                std::error_code error;
                fs::remove(path, error);
                if (error)
                    throw fs::filesystem_error("No pude borrar las indicaciones", path, error);
            } else {
                // `readText` trims the final line feed away again, so the text survives a save and
                // a read unchanged.
                Files::writeAtomically(path, text + "\n");
            }
        });
    if (place == Place::folder)
        removeQuietly(applicationInstructionsPath());
    return place;
}

} // namespace TalvoKit
