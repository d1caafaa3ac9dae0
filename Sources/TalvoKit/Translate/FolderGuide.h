#pragma once

#include "TalvoKit/Translate/Glossary.h"

#include <filesystem>
#include <string>
#include <vector>

namespace TalvoKit {

/// What a folder of videos keeps for their translation: the glossary its videos share (a season
/// folder settles a name once for every episode) and the user's instructions. Both live in the
/// folder itself, as "doraviva-glosario.tsv" and "doraviva-indicaciones.txt"; where the folder
/// cannot be written, in the application's own folder, under a name made from the folder's path.
class FolderGuide {
public:
    /// Where a save went.
    enum class Place { folder, application };

    static constexpr const char* instructionsFileName = "doraviva-indicaciones.txt";

    /// An empty `folder` is the current one: the folder of a file named without one
    /// ("Movie.en.srt"). `applicationDirectory` may be empty: then there is no place but the
    /// folder.
    FolderGuide(std::filesystem::path folder, std::filesystem::path applicationDirectory);

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path folderGlossaryPath() const;
    std::filesystem::path applicationGlossaryPath() const;
    std::filesystem::path folderInstructionsPath() const;
    std::filesystem::path applicationInstructionsPath() const;

    /// The folder's glossary followed by the entries the application keeps for it that the
    /// folder's does not have. Empty when neither file exists; a bad file fails with
    /// `GlossaryError`.
    Glossary glossary() const;
    /// The folder's instructions, else the application's for it; empty when neither exists.
    std::string instructions() const;

    /// Replaces the glossary, in the folder when it can be written (the application's copy is
    /// then removed: the folder's holds everything), else in the application's folder. Fails with
    /// the file system's error when neither can be written.
    Place saveGlossary(const Glossary& glossary) const;
    /// Adds proposed entries at the end of the glossary, leaving every line already in it as it
    /// was; where, as `saveGlossary`.
    Place addProposed(const std::vector<Glossary::Entry>& entries) const;
    /// Replaces the instructions (an empty text removes them), where `saveGlossary` would.
    Place saveInstructions(const std::string& instructions) const;

private:
    std::filesystem::path applicationPath(const char* extension) const;

    std::filesystem::path folder_;
    std::filesystem::path applicationDirectory_;
};

} // namespace TalvoKit
