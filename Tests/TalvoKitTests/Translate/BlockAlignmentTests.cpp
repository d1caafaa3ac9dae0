#include "TalvoKit/Translate/BlockAlignment.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

using Places = std::vector<std::optional<std::size_t>>;

TEST(BlockAlignment, PlacesABlockOnlyWhereTheEvidenceLeavesNoDoubt) {
    struct Row {
        std::string name;
        std::vector<std::string> sources;
        std::vector<std::string> blocks;
        Places places;
    };
    const std::vector<std::string> numbered = {"Room 12 is empty.", "Take the 5 o'clock train.",
                                               "I was born in 1984.", "Call 911 now!"};
    const std::vector<std::string> plain = {"Where are you going?", "I don't know yet.", "Come with me then.",
                                            "We should go home."};
    const std::vector<Row> rows = {
        {"the last block dropped, digits to go by",
         numbered,
         {"La habitación 12 está vacía.", "Tomá el tren de las 5.", "Nací en 1984."},
         {0, 1, 2}},
        {"a middle block dropped and the rest renumbered, digits to go by",
         numbered,
         {"La habitación 12 está vacía.", "Nací en 1984.", "¡Llamá al 911 ya!"},
         {0, 2, 3}},
        {"two lines merged into one block",
         numbered,
         {"La habitación 12 está vacía.", "Tomá el tren de las 5. Nací en 1984.", "¡Llamá al 911 ya!"},
         {0, std::nullopt, 3}},
        {"lines alike in length and without anchors: no block can be told apart",
         plain,
         {"¿Adónde vas?", "Todavía no sé.", "Vení conmigo entonces."},
         {std::nullopt, std::nullopt, std::nullopt}},
        {"names and dialogue dashes kept by the translation",
         {"Where is Marcus?", "- Let's go.\n- No.", "I hate Mondays, Lucy.", "Fine."},
         {"¿Dónde está Marcus?", "Odio los lunes, Lucy.", "Bien."},
         {0, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BlockAlignment(row.sources, row.blocks).places(), row.places);
    }
}

} // namespace
} // namespace TalvoKit
