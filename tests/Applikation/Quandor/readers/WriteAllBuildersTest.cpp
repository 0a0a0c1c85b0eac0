// What "write all" sends, built without a link.
#include "CWriteAllJob.h"
#include "CReaderFrame.h"

#include <gtest/gtest.h>

// CountData writes the count as four hex digits after P0002, so 1000 goes as 03E8. ParameterData
// reads the stored text as hex and sends zero once any character is not a hex digit, a trailing
// space included, while a longer value such as 1FFFF widens the field. ModeData reads the stored
// text as decimal up to its first non-digit, so 131 goes as 0083, 7s as 0007 and x7 as zero.
TEST(WriteAllBuilders, CountsAndSettingsTable)
{
    EXPECT_EQ(CWriteAllJob::CountData(0), "P00020000");
    EXPECT_EQ(CWriteAllJob::CountData(1000), "P000203E8");
    EXPECT_EQ(CWriteAllJob::TransponderEntry(0x12, "0123456789"), "T00120123456789");
    struct Case {
        const char *stored, *sent;
    };
    for (const Case& c : {Case{"9C", "P0000009C"}, Case{"00A5", "P000000A5"}, Case{"", "P00000000"},
                          Case{"xyz", "P00000000"}, Case{"9C ", "P00000000"}, Case{"1FFFF", "P00001FFFF"}})
        EXPECT_EQ(CWriteAllJob::ParameterData(c.stored), c.sent) << c.stored;
    for (const Case& c : {Case{"12", "P0001000C"}, Case{"131", "P00010083"}, Case{"", "P00010000"},
                          Case{"7s", "P00010007"}, Case{"x7", "P00010000"}})
        EXPECT_EQ(CWriteAllJob::ModeData(c.stored), c.sent) << c.stored;
}

TEST(WriteAllBuilders, ReplyAcceptanceTable)
{
    // Each well-formed reply is the text followed by the checksum CReaderFrame::Checksum computes
    // over it; the rows without this lambda are the malformed ones.
    const auto framed = [](const QByteArray& text) { return QString::fromLatin1(text + CReaderFrame::Checksum(text)); };
    struct Case {
        QString reply;
        bool entry, setting;
    } const cases[] = {
        {framed("FFSP\x06"), true, true},
        {framed("FFST\x06"), true, true},
        {framed("FFSP\x15"), false, false},
        {framed("FFSP\x06x"), true, false}, // 8 characters: an entry's ACK, not a setting's
        {QStringLiteral("FFSP\x06") + "00", false, false}, // wrong checksum
        {QStringLiteral("FFSP"), false, false},
        {QString(), false, false},
    };
    // Neither check accepts an empty or unframed reply or a NAK byte, and a setting is accepted
    // only from a reply of the setting's own length.
    for (const Case& c : cases) {
        EXPECT_EQ(CWriteAllJob::Accepted(c.reply), c.entry) << qPrintable(c.reply);
        EXPECT_EQ(CWriteAllJob::SettingAccepted(c.reply), c.setting) << qPrintable(c.reply);
    }
}
