#include "CSortKey.h"


namespace
{

// Before the empty value and after every value of the kind.
const QChar kOfKind = QLatin1Char('1');
const QChar kOther = QLatin1Char('2');

QString Other(const QString& value)
{
    return value.isEmpty() ? QString(QLatin1String("")) : kOther + value;
}

bool IsDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The numbers of "value" between separators, each of digits and of a length
// in its [shortest, longest]; the last part may be missing when "optionalLast".
// False when the value is not so made. Read in place: a sort reads every row.
template <std::size_t Parts>
bool DigitParts(QStringView value, QChar separator, const int (&lengths)[Parts][2], bool optionalLast,
                int (&numbers)[Parts], std::size_t* count)
{
    std::size_t part = 0;
    qsizetype at = 0;
    while (true) {
        if (part == Parts)
            return false;
        const qsizetype end = value.indexOf(separator, at);
        const QStringView piece = value.mid(at, end < 0 ? -1 : end - at);
        if (!IsDigits(piece) || piece.size() < lengths[part][0] || piece.size() > lengths[part][1])
            return false;
        numbers[part++] = piece.toInt();
        if (end < 0)
            break;
        at = end + 1;
    }
    *count = part;
    return part == Parts || (optionalLast && part == Parts - 1);
}

// "number" (not negative) in "width" digits, leading zeros and all; made in
// place: a sort makes a key for every row.
void AppendDigits(QString& key, int number, int width)
{
    const qsizetype at = key.size();
    key.resize(at + width);
    QChar* out = key.data() + at;
    for (int i = width - 1; i >= 0; --i) {
        out[i] = QChar(u'0' + number % 10);
        number /= 10;
    }
}

}  // namespace

QString CSortKey::Number(const QString& value)
{
    const bool negative = value.startsWith(QLatin1Char('-'));
    QStringView digits = QStringView(value).mid(negative ? 1 : 0);
    if (!IsDigits(digits) || digits.size() > 99999)
        return Other(value);
    while (digits.size() > 1 && digits.front() == QLatin1Char('0'))
        digits = digits.mid(1);
    const bool zero = digits == u"0";
    // The count of digits first: a longer number is the larger one. A
    // negative one turns both round, so the larger amount comes first.
    QString key;
    key.reserve(digits.size() + 7);
    key += kOfKind;
    if (!negative || zero) {
        key += QLatin1Char('P');
        AppendDigits(key, int(digits.size()), 5);
        key += digits;
        return key;
    }
    key += QLatin1Char('N');
    AppendDigits(key, int(99999 - digits.size()), 5);
    for (const QChar c : digits)
        key += QChar(u'9' - c.unicode() + u'0');
    return key;
}

QString CSortKey::Date(const QString& value)
{
    static const int kLengths[3][2] = {{1, 2}, {1, 2}, {4, 4}};
    int numbers[3] = {};
    std::size_t count = 0;
    if (!DigitParts(value, QLatin1Char('.'), kLengths, false, numbers, &count))
        return Other(value);
    QString key;
    key.reserve(9);
    key += kOfKind;
    AppendDigits(key, numbers[2], 4);
    AppendDigits(key, numbers[1], 2);
    AppendDigits(key, numbers[0], 2);
    return key;
}

QString CSortKey::Time(const QString& value)
{
    static const int kLengths[3][2] = {{1, 2}, {2, 2}, {2, 2}};
    int numbers[3] = {};
    std::size_t count = 0;
    if (!DigitParts(value, QLatin1Char(':'), kLengths, true, numbers, &count))
        return Other(value);
    QString key;
    key.reserve(7);
    key += kOfKind;
    AppendDigits(key, numbers[0], 2);
    AppendDigits(key, numbers[1], 2);
    AppendDigits(key, count > 2 ? numbers[2] : 0, 2);
    return key;
}
