#include "TalvoKit/Media/Languages.h"

#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace TalvoKit::Languages {
namespace {

using Entry = std::pair<std::string_view, std::string_view>;

constexpr std::array<Entry, 31> iso1ToIso2 = {{
    {"en", "eng"}, {"es", "spa"}, {"pt", "por"}, {"fr", "fre"}, {"de", "ger"}, {"it", "ita"}, {"ja", "jpn"},
    {"ko", "kor"}, {"zh", "chi"}, {"ru", "rus"}, {"nl", "dut"}, {"sv", "swe"}, {"no", "nor"}, {"da", "dan"},
    {"fi", "fin"}, {"pl", "pol"}, {"tr", "tur"}, {"ar", "ara"}, {"he", "heb"}, {"hi", "hin"}, {"cs", "cze"},
    {"el", "gre"}, {"hu", "hun"}, {"ro", "rum"}, {"th", "tha"}, {"uk", "ukr"}, {"vi", "vie"}, {"id", "ind"},
    {"ca", "cat"}, {"eu", "baq"}, {"gl", "glg"},
}};

constexpr std::array<Entry, 48> nameToIso2 = {{
    {"english", "eng"},   {"inglés", "eng"},     {"ingles", "eng"},     {"spanish", "spa"},
    {"español", "spa"},   {"espanol", "spa"},    {"castellano", "spa"}, {"castilian", "spa"},
    {"esp", "spa"},       {"esl", "spa"},        {"latin", "spa"},      {"portuguese", "por"},
    {"português", "por"}, {"french", "fre"},     {"français", "fre"},   {"fra", "fre"},
    {"german", "ger"},    {"deutsch", "ger"},    {"deu", "ger"},        {"italian", "ita"},
    {"italiano", "ita"},  {"japanese", "jpn"},   {"korean", "kor"},     {"chinese", "chi"},
    {"zho", "chi"},       {"russian", "rus"},    {"dutch", "dut"},      {"nld", "dut"},
    {"swedish", "swe"},   {"norwegian", "nor"},  {"danish", "dan"},     {"finnish", "fin"},
    {"polish", "pol"},    {"turkish", "tur"},    {"arabic", "ara"},     {"hebrew", "heb"},
    {"czech", "cze"},     {"ces", "cze"},        {"greek", "gre"},      {"ell", "gre"},
    {"hungarian", "hun"}, {"romanian", "rum"},   {"ron", "rum"},        {"thai", "tha"},
    {"ukrainian", "ukr"}, {"vietnamese", "vie"}, {"indonesian", "ind"}, {"catalan", "cat"},
}};

constexpr std::array<Entry, 29> displayNames = {{
    {"spa", "español"},     {"eng", "inglés"},     {"por", "portugués"},  {"fre", "francés"},
    {"ger", "alemán"},      {"ita", "italiano"},   {"jpn", "japonés"},    {"kor", "coreano"},
    {"chi", "chino"},       {"rus", "ruso"},       {"dut", "neerlandés"}, {"swe", "sueco"},
    {"nor", "noruego"},     {"dan", "danés"},      {"fin", "finés"},      {"pol", "polaco"},
    {"tur", "turco"},       {"ara", "árabe"},      {"heb", "hebreo"},     {"cze", "checo"},
    {"gre", "griego"},      {"hun", "húngaro"},    {"rum", "rumano"},     {"tha", "tailandés"},
    {"ukr", "ucraniano"},   {"vie", "vietnamita"}, {"ind", "indonesio"},  {"cat", "catalán"},
    {"und", "desconocido"},
}};

template <size_t N>
std::optional<std::string> lookUp(const std::array<Entry, N>& table, std::string_view key) {
    const auto found =
        std::find_if(table.begin(), table.end(), [&](const Entry& entry) { return entry.first == key; });
    if (found == table.end())
        return std::nullopt;
    return std::string(found->second);
}

/// The first non-empty piece between "-" and "_" separators, or the whole text.
std::string primaryPart(const std::string& code) {
    size_t start = 0;
    while (start < code.size()) {
        const size_t stop = code.find_first_of("-_", start);
        const size_t length = (stop == std::string::npos ? code.size() : stop) - start;
        if (length > 0)
            return code.substr(start, length);
        start += 1;
    }
    return code;
}

const Regex& forcedPattern() {
    static const Regex pattern(R"(\b(forced|forzad[oa]s?|foreign[\s-]?parts?)\b)", {.caseInsensitive = true});
    return pattern;
}

const Regex& hearingImpairedPattern() {
    static const Regex pattern(R"(\b(sdh|cc|hearing[\s-]?impaired|closed[\s-]?caption)\b)",
                               {.caseInsensitive = true});
    return pattern;
}

} // namespace

std::string normalize(const std::optional<std::string>& code) {
    if (!code)
        return std::string(unknown);
    const std::string lowered = Text::lowercased(Text::trimmed(*code));
    static constexpr std::array<std::string_view, 6> meaningUnknown = {"und",  "undefined", "unknown",
                                                                       "none", "mis",       "zxx"};
    if (lowered.empty() ||
        std::find(meaningUnknown.begin(), meaningUnknown.end(), lowered) != meaningUnknown.end())
        return std::string(unknown);
    std::string primary = primaryPart(lowered);
    if (auto byName = lookUp(nameToIso2, primary))
        return *byName;
    if (Text::graphemeCount(primary) == 2)
        if (auto byCode = lookUp(iso1ToIso2, primary))
            return *byCode;
    if (auto byWholeName = lookUp(nameToIso2, lowered))
        return *byWholeName;
    if (Text::graphemeCount(primary) == 3)
        return primary;
    return std::string(unknown);
}

std::optional<std::string> recognize(std::string_view tag) {
    const std::string primary = primaryPart(Text::lowercased(Text::trimmed(tag)));
    if (auto byName = lookUp(nameToIso2, primary))
        return byName;
    if (primary.size() == 2)
        return lookUp(iso1ToIso2, primary);
    if (primary != unknown && lookUp(displayNames, primary))
        return primary;
    return std::nullopt;
}

std::string guessFromTitle(const std::optional<std::string>& title) {
    if (!title || title->empty())
        return std::string(unknown);
    static const std::array<std::pair<Regex, std::string_view>, 6> rules = {{
        {Regex(R"(\b(espa[nñ]ol|castellano|spanish|latino|latinoam|es-?(419|la|es|mx|ar))\b)",
               {.caseInsensitive = true}),
         "spa"},
        {Regex(R"(\b(ingl[eé]s|english|eng|en-?(us|gb))\b)", {.caseInsensitive = true}), "eng"},
        {Regex(R"(\b(portugu[eê]s|portuguese|brasil|pt-?br)\b)", {.caseInsensitive = true}), "por"},
        {Regex(R"(\b(fran[cç]ais|french)\b)", {.caseInsensitive = true}), "fre"},
        {Regex(R"(\b(deutsch|german)\b)", {.caseInsensitive = true}), "ger"},
        {Regex(R"(\b(italiano|italian)\b)", {.caseInsensitive = true}), "ita"},
    }};
    for (const auto& [pattern, code] : rules)
        if (pattern.search(*title))
            return std::string(code);
    return std::string(unknown);
}

bool looksForced(const std::optional<std::string>& title) {
    return title && forcedPattern().search(*title);
}

bool looksSDH(const std::optional<std::string>& title) {
    return title && hearingImpairedPattern().search(*title);
}

std::string displayName(std::string_view code) {
    return lookUp(displayNames, code).value_or(std::string(code));
}

} // namespace TalvoKit::Languages
