/*
 * Splits, quotes, encodes and decodes the semicolon-separated lines of the CSV files, and tests
 * transponder numbers. SplitCsvLine and EndsInsideQuotes read by the rule Field writes by: only a
 * field that begins with a quote is quoted, and a doubled quote inside it stands for one.
 * EncodeLine and DecodeLine pair the text with a CR LF line end, in code page 1252 or, for
 * writing, UTF-8.
 */
#include "CCsvFormat.h"

#include "CodePage1252.h"

namespace {

// Reads the quoted field that starts at "from" (a quote). Gives the position
// after it (at a ";" or the end), or -1 when the field does not end as a
// quoted field does.
qsizetype quotedField(const QString& line, qsizetype from, QString* text)
{
    text->clear();
    qsizetype i = from + 1;
    while (i < line.size()) {
        if (line[i] == u'"') {
            if (i + 1 < line.size() && line[i + 1] == u'"') {
                text->append(u'"');
                i += 2;
                continue;
            }
            ++i;
            // A closing quote must be followed by ";" or the line end. For example "ab"c gives -1,
            // and the caller then takes the field raw, quotes included.
            return i == line.size() || line[i] == u';' ? i : -1;
        }
        text->append(line[i++]);
    }
    return -1;
}

} // namespace

QStringList CCsvFormat::SplitCsvLine(const QString& line)
{
    QStringList fields;
    if (line.isEmpty())
        return fields;
    // Without any quote, a plain split gives the same fields as the loop below.
    if (!line.contains(u'"'))
        return line.split(u';', Qt::KeepEmptyParts);
    qsizetype start = 0;
    for (;;) {
        QString text;
        qsizetype end = -1;
        if (start < line.size() && line[start] == u'"')
            end = quotedField(line, start, &text);
        // An unquoted field, or a quoted one that did not close properly, runs raw up to the next
        // ";".
        if (end < 0) {
            end = line.indexOf(u';', start);
            if (end < 0)
                end = line.size();
            text = line.mid(start, end - start);
        }
        fields << text;
        // A line ending in ";" sets start to the size, so the next pass adds one empty field: "x";
        // gives "x" and "".
        if (end >= line.size())
            return fields;
        start = end + 1;
    }
}

QString CCsvFormat::Field(const QString& text)
{
    // Only a leading quote is quoted, not a quote further in: ab"c is written as it stands and
    // reads back unchanged.
    const bool quoted = text.startsWith(u'"') || text.contains(u';') || text.contains(u'\n') || text.contains(u'\r');
    if (!quoted)
        return text;
    QString field = text;
    field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + field + u'"';
}

bool CCsvFormat::EndsInsideQuotes(const QByteArray& bytes)
{
    // fieldStart holds at the line start and after each ";" outside quotes, so only a quote that
    // opens a field starts a quoted part, as SplitCsvLine reads it.
    bool fieldStart = true;
    bool inside = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inside) {
            if (c == '"') {
                // A doubled quote keeps the scan inside the field; the second quote is skipped.
                if (i + 1 < bytes.size() && bytes[i + 1] == '"')
                    ++i;
                else
                    inside = false;
            }
        } else if (c == ';') {
            fieldStart = true;
            continue;
        } else if (c == '"' && fieldStart) {
            inside = true;
        }
        fieldStart = false;
    }
    return inside;
}

bool CCsvFormat::FitsCodePage(const QString& text)
{
    for (const QChar c : text) {
        unsigned char byte = 0;
        if (!CodePage1252::ToByte(c.unicode(), byte))
            return false;
    }
    return true;
}

QByteArray CCsvFormat::EncodeLine(const QString& line, bool utf8)
{
    QByteArray encoded;
    if (utf8) {
        encoded = line.toUtf8();
    } else {
        const std::string bytes = CodePage1252::Encode(line, '?');
        // Two bytes are reserved for the CR LF appended below.
        encoded.reserve(qsizetype(bytes.size()) + 2);
        encoded.append(bytes.data(), qsizetype(bytes.size()));
    }
    encoded.append("\r\n", 2);
    return encoded;
}

QString CCsvFormat::DecodeLine(const QByteArray& bytes)
{
    qsizetype size = bytes.size();
    // Only a trailing LF is cut, with at most one CR before it; a lone trailing CR stays in the
    // text.
    if (size > 0 && bytes[size - 1] == '\n') {
        --size;
        if (size > 0 && bytes[size - 1] == '\r')
            --size;
    }
    return CodePage1252::Decode(bytes.constData(), size);
}

bool CCsvFormat::IsTransponderNumber(const QString& text)
{
    if (text.size() != 10)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
        if (!hex)
            return false;
    }
    return true;
}
