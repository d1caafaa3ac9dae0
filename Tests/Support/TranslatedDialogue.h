#pragma once

#include "TalvoKit/Platform/Files.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

/// A film's dialogue, each cue beside the Spanish a careful translator writes for it
/// (Fixtures/translations/dialogue.tsv): digit-free for the most part, short lines that
/// translate alike ("Yes." and "Yeah." are both "Sí."), lines that hold their neighbours, names
/// kept and names translated. The good answers every check of an answer must take as they are,
/// and the stuff the misbehaving models get wrong.
namespace TalvoKit::Testing::TranslatedDialogue {

struct Cue {
    std::string english;
    std::string spanish;
};

/// `fixtures` is the folder that holds "translations/dialogue.tsv".
inline std::vector<Cue> cues(const std::filesystem::path& fixtures) {
    const auto unescaped = [](std::string_view text) {
        std::string out;
        for (std::size_t k = 0; k < text.size(); ++k) {
            if (text[k] == '\\' && k + 1 < text.size() && text[k + 1] == 'n') {
                out += '\n';
                ++k;
            } else {
                out += text[k];
            }
        }
        return out;
    };
    std::vector<Cue> read;
    const std::string file = Files::readAll(fixtures / "translations" / "dialogue.tsv");
    for (std::size_t start = 0; start < file.size();) {
        const std::size_t end = std::min(file.find('\n', start), file.size());
        const std::string_view line = std::string_view(file).substr(start, end - start);
        start = end + 1;
        const std::size_t tab = line.find('\t');
        if (line.starts_with('#') || tab == std::string_view::npos)
            continue;
        read.push_back({unescaped(line.substr(0, tab)), unescaped(line.substr(tab + 1))});
    }
    return read;
}

inline std::vector<std::string> english(const std::vector<Cue>& cues) {
    std::vector<std::string> texts;
    for (const auto& cue : cues)
        texts.push_back(cue.english);
    return texts;
}

} // namespace TalvoKit::Testing::TranslatedDialogue
