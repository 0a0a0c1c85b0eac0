/*
 * Converts a reader's settings between the stored parameter text "modeBits;master" (hexadecimal
 * mode bits, then an optional master number) and their fields. It also turns a switch time between
 * the stored mode text, what the user typed, what is shown and the data sent to the reader. SendTo
 * pushes the settings through a send function the caller supplies. LeadingInt reads the leading
 * integer that every switch-time conversion works from.
 */
#include "CWrenSettings.h"

#include "CHexDigits.h"
#include "CReaderFrame.h"

#include <limits>

CWrenSettings CWrenSettings::FromParameter(const QString& parameter)
{
    CWrenSettings settings;
    // The mode bits come from the text before ';', so "1A;0123456789" gives 0x1A and master
    // "0123456789"; without ';' the master stays empty.
    settings.modeBits = ModeBits(parameter);
    const qsizetype separator = parameter.indexOf(u';');
    if (separator >= 0)
        settings.master = parameter.mid(separator + 1);
    return settings;
}

QString CWrenSettings::ModeBitsText(const QString& parameter)
{
    const qsizetype separator = parameter.indexOf(u';');
    return separator >= 0 ? parameter.left(separator) : parameter;
}

quint32 CWrenSettings::ModeBits(const QString& parameter)
{
    quint32 bits = 0;
    // Text that is not hexadecimal gives 0, never a partial value.
    if (!CHexDigits::HexToUInt(ModeBitsText(parameter), &bits))
        bits = 0;
    return bits;
}

QString CWrenSettings::ToParameter() const
{
    // Written back in uppercase with no leading zeros, so "1a;X" comes back as "1A;X"; an empty
    // master leaves out the ';'.
    QString text = QString::number(modeBits, 16).toUpper();
    if (!master.isEmpty())
        text += u';' + master;
    return text;
}

int CWrenSettings::LeadingInt(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        negative = text.at(i++) == u'-';
    qint64 value = 0;
    // The limit is one above INT_MAX so that "-2147483648" still reaches INT_MIN; positive values
    // are clamped to INT_MAX at the end.
    constexpr qint64 kLimit = qint64(std::numeric_limits<int>::max()) + 1;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        value = value * 10 + (text.at(i).unicode() - u'0');
        if (value > kLimit)
            value = kLimit;
    }
    if (negative)
        return int(-value);
    return int(std::min<qint64>(value, std::numeric_limits<int>::max()));
}

QString CWrenSettings::SwitchTimeShown(const QString& modus)
{
    const int value = LeadingInt(modus);
    if (value > 0)
        return QString::number(value);
    // A stored 0, or empty or non-numeric text, is shown as half a second; any negative value is
    // shown as 0.
    return value == 0 ? QStringLiteral("0.5") : QStringLiteral("0");
}

CWrenSettings::SwitchTimeCheck CWrenSettings::CheckSwitchTime(const QString& typed, QString* modus)
{
    if (typed == QLatin1String("0.5") || typed == QLatin1String("0,5")) {
        *modus = QStringLiteral("0");
        return SwitchTimeCheck::Valid;
    }
    const int value = LeadingInt(typed);
    // Text that does not start with a digit, such as "abc", reads as 0 and is refused; modus is
    // written only on success.
    if (value < 1)
        return SwitchTimeCheck::BelowOne;
    if (value > 15)
        return SwitchTimeCheck::AboveFifteen;
    *modus = QString::number(value);
    return SwitchTimeCheck::Valid;
}

// The prefix "10" and then the mode text's leading integer in uppercase hexadecimal: "12" gives
// "10C".
QString CWrenSettings::SwitchTimeData(const QString& modus)
{
    // A stored value outside 0 to 15 goes out as the reader's tools would
    // write it: the two's complement of a negative number in hexadecimal.
    return QStringLiteral("10") + QString::number(quint32(LeadingInt(modus)), 16).toUpper();
}

bool CWrenSettings::IsTransponderNumber(const QString& text)
{
    if (text.size() != 10)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

bool CWrenSettings::SendTo(const std::function<QString(char, const QString&)>& send, const QString& modus) const
{
    const auto acknowledged = [&](char letter, bool on) {
        return CReaderFrame::IsPlainAck(send(letter, on ? QStringLiteral("1") : QStringLiteral("0")).toLatin1());
    };
    // K is sent only after J was acknowledged; either refusal returns false before D is sent.
    if (!acknowledged('J', MasterActive()) || !acknowledged('K', Standalone()))
        return false;
    // The switch time's reply is not checked: once J and K are acknowledged the call succeeds.
    send('D', SwitchTimeData(modus));
    return true;
}
