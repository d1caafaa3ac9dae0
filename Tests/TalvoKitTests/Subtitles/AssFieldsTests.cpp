/*
 * Checks that AssFields splits an event line into a given number of values, lets them be read and
 * replaced singly, and joins them again.
 */
#include "TalvoKit/Subtitles/Ass/AssFields.h"

#include <gtest/gtest.h>

namespace {

using namespace TalvoKit;
using Strings = std::vector<std::string>;

Strings values(const AssFields& fields) {
    return Strings(fields.begin(), fields.end());
}

TEST(AssFields, ValuesReadAndReplaceOneByOne) {
    // Four values mean that only the first three commas separate; the rest belong to the last.
    AssFields fields(std::string("0,0:00:01.00,Default,Hola, qué tal"), 4);
    EXPECT_EQ(values(fields), (Strings{"0", "0:00:01.00", "Default", "Hola, qué tal"}));
    EXPECT_EQ(fields.at(3), "Hola, qué tal");
    EXPECT_THROW(fields.at(4), std::out_of_range);

    // A comma inside a value that is not the last no longer separates values.
    fields[2] = "Cartel, arriba";
    fields[3] = "Chau";
    fields[0] = "10";
    EXPECT_EQ(values(fields), (Strings{"10", "0:00:01.00", "Cartel, arriba", "Chau"}));
    EXPECT_EQ(fields.joined(), "10,0:00:01.00,Cartel, arriba,Chau");
    // Copies the value across, not a link to the other field.
    fields[1] = fields[3];
    EXPECT_EQ(fields[1], "Chau");

    const AssFields copy = fields;
    fields[2] = "";
    // The copy keeps its own values.
    EXPECT_EQ(values(copy), (Strings{"10", "Chau", "Cartel, arriba", "Chau"}));
    EXPECT_EQ(values(fields), (Strings{"10", "Chau", "", "Chau"}));
    EXPECT_EQ(values(AssFields(Strings{"a,b", "c"})), (Strings{"a,b", "c"}));
}

} // namespace
