/*
 * Converts between text and numbers in hexadecimal and binary: parses hex into 32 bits, regroups
 * binary digits into hex digits, and formats four-digit hex numbers.
 */
#include "CHexDigits.h"

bool CHexDigits::HexToUInt(const QString& text, quint32* value)
{
    if (!value || text.isEmpty())
        return false;
    // Only ASCII digits count: Unicode upper-casing would turn a ligature
    // such as U+FB00 into "FF".
    quint32 number = 0;
    // Example: "1F" gives 0x1 and then (0x1 << 4) | 0xF = 31.
    for (const QChar c : text) {
        const ushort u = c.unicode();
        quint32 digit = 0;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else
            return false;
        // With nine digits, "123456789" gives 0x23456789, because the first digit has been shifted
        // out.
        number = (number << 4) | digit; // wraps modulo 2^32 by design
    }
    *value = number;
    return true;
}

void CHexDigits::PadLeftToNibbles(QString& bits)
{
    // Example: "101" leaves a remainder of 3, so one "0" is added to make "0101".
    const qsizetype rest = bits.size() % 4;
    if (rest != 0)
        bits.prepend(QString(4 - rest, QLatin1Char('0')));
}

QString CHexDigits::BinToHex(const QString& bits)
{
    // An empty input passes this check and returns empty, since there are no groups of four.
    for (const QChar c : bits) {
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            return QString();
    }
    QString padded = bits;
    PadLeftToNibbles(padded);
    QString hex;
    hex.reserve(padded.size() / 4);
    for (qsizetype i = 0; i < padded.size(); i += 4) {
        int nibble = 0;
        for (qsizetype j = i; j < i + 4; ++j)
            nibble = nibble * 2 + (padded.at(j) == QLatin1Char('1') ? 1 : 0);
        hex.append(QLatin1Char("0123456789ABCDEF"[nibble]));
    }
    return hex;
}

QString CHexDigits::Hex4(quint32 value)
{
    // The field width is a minimum: 0x1a gives "001A", while 0x12345 keeps all five digits.
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}
