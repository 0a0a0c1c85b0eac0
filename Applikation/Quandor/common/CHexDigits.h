#pragma once

#include <QString>
#include <QtGlobal>

// The hexadecimal and binary digits the readers' frames and the stored
// reader settings are written in.
class CHexDigits
{
public:
    // Hexadecimal digits, read modulo 2^32 (only the last eight count).
    // False, with value unchanged, for an empty text or any other character.
    static bool HexToUInt(const QString& text, quint32* value);
    // Binary digits as upper-case hexadecimal, four to a digit, padded on the
    // left; empty when any character is not 0 or 1.
    static QString BinToHex(const QString& bits);
    // Pads with "0" on the left to a multiple of four characters.
    static void PadLeftToNibbles(QString& bits);
    // Four upper-case hexadecimal digits, the numbers of the readers' frames.
    static QString Hex4(quint32 value);
};
