#include "CSortKey.h"

#include <QStringList>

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

// Parts of "value" split at "separator", each of digits and of a length in
// [minLength, maxLength]; an empty list when the value is not so made.
QStringList DigitParts(const QString& value, QChar separator, const std::initializer_list<std::pair<int, int>>& lengths,
                       int optionalLast)
{
    const QStringList parts = value.split(separator);
    const int count = int(parts.size());
    if (count != int(lengths.size()) && count != int(lengths.size()) - optionalLast)
        return {};
    auto length = lengths.begin();
    for (const QString& part : parts) {
        if (!IsDigits(part) || part.size() < length->first || part.size() > length->second)
            return {};
        ++length;
    }
    return parts;
}

QString TwoDigits(const QString& part)
{
    return part.size() < 2 ? QChar(u'0') + part : part;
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
        key += QString::number(digits.size()).rightJustified(5, QLatin1Char('0'));
        key += digits;
        return key;
    }
    key += QLatin1Char('N');
    key += QString::number(99999 - digits.size()).rightJustified(5, QLatin1Char('0'));
    for (const QChar c : digits)
        key += QChar(u'9' - c.unicode() + u'0');
    return key;
}

QString CSortKey::Date(const QString& value)
{
    const QStringList parts = DigitParts(value, QLatin1Char('.'), {{1, 2}, {1, 2}, {4, 4}}, 0);
    if (parts.isEmpty())
        return Other(value);
    return kOfKind + parts[2] + TwoDigits(parts[1]) + TwoDigits(parts[0]);
}

QString CSortKey::Time(const QString& value)
{
    const QStringList parts = DigitParts(value, QLatin1Char(':'), {{1, 2}, {2, 2}, {2, 2}}, 1);
    if (parts.isEmpty())
        return Other(value);
    return kOfKind + TwoDigits(parts[0]) + parts[1] + (parts.size() > 2 ? parts[2] : QStringLiteral("00"));
}
