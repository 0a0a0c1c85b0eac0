/*
 * Pins the behaviour of the grid views' static helpers and of CHexDigits. It covers splitting, hex
 * parsing and sorting, where a null output is tolerated, and bit-to-hex conversion. It also checks
 * the colours and read-only state a cell is given.
 */
#include "CGridBaseDlg.h"
#include "CHexDigits.h"
#include "GridConstants.h"
#include "GridRecords.h"

#include <gtest/gtest.h>

TEST(CGridBaseDlgHelpersTest, SplitStringAppendsEveryPieceAndKeepsTheLastEmptyOne)
{
    QStringList pieces{"kept"};
    // SplitString appends to the list it is given, so each following case clears the list first.
    CGridBaseDlg::SplitString("a;b", &pieces, ';');
    EXPECT_EQ(pieces, QStringList({"kept", "a", "b"}));

    pieces.clear();
    // A trailing separator yields a final empty piece, and ";" alone yields two empty pieces,
    // while an empty string yields none.
    CGridBaseDlg::SplitString("a;b;", &pieces, ';');
    EXPECT_EQ(pieces, QStringList({"a", "b", ""}));

    pieces.clear();
    CGridBaseDlg::SplitString(";", &pieces, ';');
    EXPECT_EQ(pieces, QStringList({"", ""}));

    pieces.clear();
    CGridBaseDlg::SplitString("", &pieces, ';');
    EXPECT_TRUE(pieces.isEmpty());
    CGridBaseDlg::SplitString("1;2;3", &pieces, ';');
    EXPECT_EQ(pieces.size(), 3);
    // A null list is accepted, and there is nothing to write to.
    CGridBaseDlg::SplitString("x", nullptr, ';'); // no crash
}

TEST(CGridBaseDlgHelpersTest, HexToUIntReadsAnyCaseAndLeavesTheValueOnFailure)
{
    quint32 value = 7;
    EXPECT_TRUE(CHexDigits::HexToUInt("0a1f", &value));
    EXPECT_EQ(value, 0xA1Fu);
    EXPECT_TRUE(CHexDigits::HexToUInt("FFFFFFFF", &value));
    EXPECT_EQ(value, 0xFFFFFFFFu);

    value = 7;
    // Every bad input is checked against the 7 set above, so a failed parse must leave the output
    // exactly as it was.
    for (const QString& bad : {QString("12G4"), QString(""), QString(" 12"), QString("-1"),
                               QString("0x12"), QString::fromUtf8("\xEF\xAC\x80")}) {
        EXPECT_FALSE(CHexDigits::HexToUInt(bad, &value)) << bad.toStdString();
        EXPECT_EQ(value, 7u);
    }
    // A null output makes even valid digits a failure.
    EXPECT_FALSE(CHexDigits::HexToUInt("12", nullptr));
}

TEST(CGridBaseDlgHelpersTest, HexToUIntOfATransponderNumberKeepsItsLastEightDigits)
{
    quint32 value = 0;
    // Only the low 32 bits, the last eight digits, are kept: "AB12345678" gives 0x12345678, and
    // 1000 'f's give all ones rather than an overflow.
    EXPECT_TRUE(CHexDigits::HexToUInt("AB12345678", &value));
    EXPECT_EQ(value, 0x12345678u);
    EXPECT_TRUE(CHexDigits::HexToUInt(QString(1000, 'f'), &value));
    EXPECT_EQ(value, 0xFFFFFFFFu);
}

TEST(CGridBaseDlgHelpersTest, SortUIntArraySortsAscendingInPlace)
{
    QList<uint> values{5, 1, 4, 1, 0xFFFFFFFFu, 0};
    CGridBaseDlg::SortUIntArray(&values);
    EXPECT_EQ(values, QList<uint>({0, 1, 1, 4, 5, 0xFFFFFFFFu}));
    QList<uint> empty;
    CGridBaseDlg::SortUIntArray(&empty);
    EXPECT_TRUE(empty.isEmpty());
    CGridBaseDlg::SortUIntArray(nullptr);
}

TEST(CGridBaseDlgHelpersTest, BinToHexPadsOnTheLeftAndRefusesOtherCharacters)
{
    // Bits are padded on the left to whole nibbles. "101" becomes "0101", giving "5", and the 34
    // bits below become 36, giving the nine digits "3C3C3C3C3".
    EXPECT_EQ(CHexDigits::BinToHex("101"), "5");
    EXPECT_EQ(CHexDigits::BinToHex("11111"), "1F");
    EXPECT_EQ(CHexDigits::BinToHex("0000"), "0");
    EXPECT_EQ(CHexDigits::BinToHex("10101010"), "AA");
    EXPECT_EQ(CHexDigits::BinToHex("1111000011110000111100001111000011"), "3C3C3C3C3");
    EXPECT_EQ(CHexDigits::BinToHex(""), "");
    // Any character other than '0' and '1', a blank included, makes the whole result empty.
    EXPECT_EQ(CHexDigits::BinToHex("10201"), "");
    EXPECT_EQ(CHexDigits::BinToHex(" 101"), "");

    QString bits = "1";
    CHexDigits::PadLeftToNibbles(bits);
    EXPECT_EQ(bits, "0001");
    bits = "1010";
    CHexDigits::PadLeftToNibbles(bits);
    EXPECT_EQ(bits, "1010");
}

TEST(CGridBaseDlgHelpersTest, SetCellColorsGivesTheGreyLookOrTheColoursGiven)
{
    // With no display info, only CLR_DEFAULT comes back, whatever colours are given.
    EXPECT_EQ(CGridBaseDlg::SetCellColors(true, nullptr, 0x123456, 0), CLR_DEFAULT);

    GRID_DISPINFO info;
    info.state = GVIS_SELECTED;
    // The views' call: grey back, black text, read-only.
    EXPECT_EQ(CGridBaseDlg::SetCellColors(true, &info, 0xB9B9B9, 0), 0xB9B9B9u);
    EXPECT_EQ(info.backColour, 0xB9B9B9u);
    EXPECT_EQ(info.textColour, 0u);
    // The read-only flag is added to the state the cell already had, so the selection stays.
    EXPECT_EQ(info.state, quint32(GVIS_SELECTED | GVIS_READONLY));

    GRID_DISPINFO black;
    EXPECT_EQ(CGridBaseDlg::SetCellColors(true, &black, 0x000000, 0x0000FF), 0u);
    EXPECT_EQ(black.textColour, 0x0000FFu);
    EXPECT_EQ(black.state, quint32(GVIS_READONLY));

    GRID_DISPINFO greyOnly;
    // A default back colour falls back to 0xB9B9B9, and the text then takes that same grey instead
    // of the colour given.
    EXPECT_EQ(CGridBaseDlg::SetCellColors(true, &greyOnly, CLR_DEFAULT, 0x0000FF), 0xB9B9B9u);
    EXPECT_EQ(greyOnly.textColour, 0xB9B9B9u);

    GRID_DISPINFO plain;
    plain.backColour = 0x111111;
    // Without the grey look both colours are reset to CLR_DEFAULT, whatever they held, and no flag
    // is added.
    EXPECT_EQ(CGridBaseDlg::SetCellColors(false, &plain, CLR_DEFAULT, 0), CLR_DEFAULT);
    EXPECT_EQ(plain.backColour, CLR_DEFAULT);
    EXPECT_EQ(plain.textColour, CLR_DEFAULT);
    EXPECT_EQ(plain.state, 0u);

    EXPECT_EQ(CGridBaseDlg::GetDefaultSortColumn(3), -1);
    EXPECT_EQ(CGridBaseDlg::GetDefaultSortMode(3), 0);
}
