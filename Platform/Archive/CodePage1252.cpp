/*
 * Converts between UTF-16 code units and code page 1252 bytes, one unit per byte both ways, so the
 * output length always equals the input length. Bytes below 0x80 and from 0xA0 to 0xFF map to the
 * unit of the same value, and bytes 0x80 to 0x9F go through a 32-entry table. Encoding searches
 * that table for units outside the identity ranges. Decoding reads a 256-entry table built at
 * compile time.
 */
#include "CodePage1252.h"

namespace {

// 0x80 to 0x9F; the undefined places carry their own value.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

bool CodePage1252::ToByte(char16_t unit, unsigned char& byte)
{
    // The identity ranges: unit 0x00E9 becomes byte 0xE9 with no table search.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        byte = static_cast<unsigned char>(unit);
        return true;
    }
    // Entry i stands for byte 0x80 + i. Undefined places hold their own value, so a unit such as
    // 0x0081 encodes back to byte 0x81.
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == unit) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    // Any unit outside both ranges and absent from the table, a surrogate for example, has no
    // byte.
    return false;
}

std::string CodePage1252::Encode(QStringView text, char substitute, bool* allRepresentable)
{
    // Sized to the unit count, since each unit yields exactly one byte, either its own or the
    // substitute.
    std::string bytes(static_cast<size_t>(text.size()), '\0');
    bool all = true;
    const char16_t* units = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        unsigned char b;
        if (ToByte(units[i], b)) {
            bytes[static_cast<size_t>(i)] = static_cast<char>(b);
        } else {
            bytes[static_cast<size_t>(i)] = substitute;
            all = false;
        }
    }
    // The report is optional, and a null pointer skips it.
    if (allRepresentable)
        *allRepresentable = all;
    return bytes;
}

namespace {

// Every byte's character: one load a byte, no branch (a file search
// decodes every match it reports).
struct DecodeTable
{
    constexpr DecodeTable() : units()
    {
        for (int b = 0; b < 256; ++b)
            units[b] = (b >= 0x80 && b < 0xA0) ? kHighControls[b - 0x80] : char16_t(b);
    }
    char16_t units[256];
};
constexpr DecodeTable kDecode;

void decodeTo(const char* bytes, qsizetype size, QChar* out)
{
    for (qsizetype i = 0; i < size; ++i)
        out[i] = QChar(kDecode.units[static_cast<unsigned char>(bytes[i])]);
}

} // namespace

QString CodePage1252::Decode(const char* bytes, qsizetype size)
{
    // The content is left unset because decodeTo writes every one of the size characters.
    QString text(size, Qt::Uninitialized);
    decodeTo(bytes, size, text.data());
    return text;
}

void CodePage1252::Decode(const char* bytes, qsizetype size, QString& text)
{
    // Empty, never null, as the text Decode returns.
    if (text.isNull()) {
        text = Decode(bytes, size);
        return;
    }
    // Reuses the caller's buffer; resize keeps or grows the storage, and every character is then
    // overwritten.
    text.resize(size);
    if (size > 0)
        decodeTo(bytes, size, text.data());
}
