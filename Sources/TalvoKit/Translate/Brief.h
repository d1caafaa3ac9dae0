#pragma once

#include "TalvoKit/Translate/Glossary.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// What one short request before the first batch learns of a film: who its characters are (so
/// that adjectives and participles agree with them), the terms that must read the same in every
/// line, and what the story is about. A plain value.
struct Brief {
    enum class Gender { mujer, hombre, otro };

    struct Character {
        std::string name;
        Gender gender = Gender::otro;
        bool operator==(const Character&) const = default;
    };

    std::vector<Character> characters;
    /// Proposed glossary entries.
    std::vector<Glossary::Entry> terms;
    /// Three sentences at most; empty when the answer gave none.
    std::string synopsis;

    bool operator==(const Brief&) const = default;

    /// The raw text of a gender as the answer and the system text write it.
    static std::string_view rawValue(Gender gender);
    static std::optional<Gender> genderFromRaw(std::string_view raw);

    /// Reads the lines of an answer that have exactly one of the forms
    /// "PERSONAJE: nombre | mujer|hombre|otro", "TÉRMINO: original | traducción" and
    /// "SINOPSIS: …"; every other line is ignored. A name or an original given twice keeps its
    /// first line; only the first synopsis counts, cut after its third sentence.
    static Brief parse(std::string_view answer);

    /// What the brief adds to the system text of every batch: the characters under
    /// "PERSONAJES:" and the synopsis under "SINOPSIS:", each after an empty line. Empty when
    /// the brief has neither.
    std::string systemSection() const;
};

} // namespace TalvoKit
