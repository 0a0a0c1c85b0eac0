/*
 * Checks CEventRecord::Decode on replies built by reply(). A 26-character frame yields the
 * transponder, time, date and the two kinds, each as a code and a text number. Any other length is
 * refused and leaves the record untouched. Pairs that are not hexadecimal are stored as zeros
 * rather than refused.
 */
#include "CEventRecord.h"

#include <gtest/gtest.h>

namespace {

// A framed reply to 'L' "E": head, number, hhmm, B1, B2, YY, checksum.
QString reply(const char* b1, const char* b2, const char* yy, const char* cs = "39")
{
    // The pieces add up to the 26 characters Decode accepts: 14 of head and number, 4 of time,
    // then 2 each for B1, B2, YY and the checksum. Every call here keeps the default checksum.
    return QStringLiteral("FFLE0123456789") + "0730" + b1 + b2 + yy + cs;
}

// One row per frame: the three input pairs, then the date and the kind codes and text numbers
// Decode must give for them.
struct DecodeCase
{
    const char* b1;
    const char* b2;
    const char* yy;
    const char* date;
    const char* code1;
    unsigned int text1;
    const char* code2;
    unsigned int text2;
};

} // namespace

TEST(EventRecord, DecodesEveryKindDayMonthAndCentury)
{
    const DecodeCase cases[] = {
        {"A5", "63", "24", "25032024", "10", 191, "011", 194}, // the catalogue's example
        {"B5", "E3", "23", "35032023", "10", 191, "011", 194}, // all three kind bits: "011"
        {"45", "11", "23", "05112023", "01", 192, "---", 199},
        {"05", "A1", "70", "05012070", "00", 193, "101", 195}, // 70 is 2070
        {"15", "C2", "71", "15021971", "00", 193, "110", 196}, // 71 is 1971
        {"25", "42", "99", "25021999", "00", 193, "010", 197},
        {"31", "92", "00", "31122000", "00", 193, "100", 198},
        {"C1", "21", "05", "01012005", "10", 191, "001", 229},
    };
    for (const DecodeCase& c : cases) {
        CEventRecord r;
        ASSERT_TRUE(CEventRecord::Decode(reply(c.b1, c.b2, c.yy), &r)) << c.b1 << c.b2;
        EXPECT_EQ(r.transponder, "0123456789");
        EXPECT_EQ(r.time, "0730");
        EXPECT_EQ(r.date, c.date) << c.b1 << c.b2 << c.yy;
        EXPECT_EQ(r.kind1Code, c.code1) << c.b1;
        EXPECT_EQ(r.kind1Text, c.text1) << c.b1;
        EXPECT_EQ(r.kind2Code, c.code2) << c.b2;
        EXPECT_EQ(r.kind2Text, c.text2) << c.b2;
    }
}

TEST(EventRecord, OnlyTwentySixCharactersAreARecord)
{
    CEventRecord r;
    r.transponder = "kept";
    // left(25) and the appended "0" give 25 and 27 characters, one on either side of the only
    // length accepted.
    EXPECT_FALSE(CEventRecord::Decode(reply("A5", "63", "24").left(25), &r));
    EXPECT_FALSE(CEventRecord::Decode(reply("A5", "63", "24") + "0", &r));
    EXPECT_FALSE(CEventRecord::Decode(QString(), &r));
    // A refused reply writes nothing into the record, so the value set before all three calls
    // survives.
    EXPECT_EQ(r.transponder, "kept");
}

TEST(EventRecord, OddPairsAreStoredNotRefused)
{
    // Not hexadecimal: 0. A units nibble above 9 is written in decimal.
    CEventRecord r;
    ASSERT_TRUE(CEventRecord::Decode(reply("ZZ", "G1", "24"), &r));
    EXPECT_EQ(r.date, "00002024");
    EXPECT_EQ(r.kind1Code, "00");
    EXPECT_EQ(r.kind2Code, "---");
    ASSERT_TRUE(CEventRecord::Decode(reply("8F", "1C", "24"), &r));
    // Day and month are not held to calendar ranges (15 and 22 here), and the date string can grow
    // past eight characters.
    EXPECT_EQ(r.date, "0151122024");
    EXPECT_EQ(r.day, 15);
    EXPECT_EQ(r.month, 22);
    // The simulator's filler record past the event pointer.
    ASSERT_TRUE(CEventRecord::Decode(QStringLiteral("FFLE0000000000000000000000"), &r));
    EXPECT_EQ(r.date, "00002000");
}
