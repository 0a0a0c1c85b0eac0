/*
 * Searches one COM port for a reader and records what it finds in CLinkStatus. Run() opens the
 * port with the 57200 selector and asks up to five times for a framed identity. If one comes,
 * SearchFramed() logs in, writes the session string to a reader without an identification, and
 * sets its clock. If none comes, SearchPlain() reopens at 9600 and asks once for a Wren's or
 * Tern's identity. Each step checks the shared stop flag and ends through Finish(): success purges
 * the channel and learns the line's habit, while failure or cancel closes the port and marks the
 * status disconnected.
 */
#include "CReaderSearch.h"

#include "CLanguageHandler.h"
#include "CLinkStatus.h"
#include "CReaderChannel.h"
#include "CReaderFrame.h"
#include "CSerialPort.h"

#include <random>
#include <utility>

namespace {

const int kFramedIdentityTries = 5;
const int kLoginTries = 4;
const int kWriteTries = 4;
const int kLoginReplyLength = 26;
const int kLastPortNumber = 256;

// Language texts of the search.
const int kTextSearchingOnPort = 103;
const int kTextPleaseWait = 104;
const int kTextPlainOpenFailed = 105;
const int kTextNotAcknowledged = 106;
const int kTextNoReader = 107;
const int kTextPortNotOpened = 445;
const int kTextLoginFailed = 108;

// Only the framed identities are mapped here; the plain ones are tested in SearchPlain. Anything
// else gives ReaderNone, which fails the search.
int FramedReaderType(const QByteArray& identity)
{
    if (identity == "QMZT18")
        return CLinkStatus::ReaderKite;
    if (identity == "QMZT17")
        return CLinkStatus::ReaderHeron;
    if (identity == "QMZT27")
        return CLinkStatus::ReaderEgret;
    return CLinkStatus::ReaderNone;
}

QString TwoDigits(int value)
{
    // Values are padded to two digits, so 5 gives "05".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

CReaderSearch::CReaderSearch(CReaderChannel& channel, PortOpener open, CLinkStatus& status,
                             const std::atomic<bool>& stop, CLanguageHandler* language, CReaderLinkObserver* observer)
    : m_channel(channel)
    , m_open(std::move(open))
    , m_status(status)
    , m_stop(stop)
    , m_language(language)
    , m_observer(observer)
{
}

QString CReaderSearch::BuildClockString(const QDateTime& now)
{
    const QDate date = now.date();
    const QTime time = now.time();
    // An invalid date or time gives an empty string, which SearchFramed treats as a failure.
    if (!date.isValid() || !time.isValid())
        return QString();
    // Qt counts Monday as 1 and Sunday as 7, as the reader does.
    return QStringLiteral("U0000") + TwoDigits(time.second()) + TwoDigits(time.minute()) + TwoDigits(time.hour())
        + TwoDigits(date.dayOfWeek()) + TwoDigits(date.day()) + TwoDigits(date.month()) + TwoDigits(date.year() % 100);
}

QString CReaderSearch::BuildClockString()
{
    return BuildClockString(QDateTime::currentDateTime());
}

QString CReaderSearch::MakeSessionString()
{
    // This builds 20 hex digits from a Mersenne Twister seeded by random_device. A string
    // containing ten F's is drawn again, because login treats an identification containing
    // "FFFFFFFFFF" as having none.
    static const char digits[] = "0123456789ABCDEF";
    std::random_device seed;
    std::mt19937 generator(seed());
    std::uniform_int_distribution<int> digit(0, 15);
    QString session;
    do {
        session.clear();
        for (int i = 0; i < 20; ++i)
            session += QLatin1Char(digits[digit(generator)]);
    } while (session.contains(QLatin1String("FFFFFFFFFF")));
    return session;
}

QByteArray CReaderSearch::Send(char letter, const QByteArray& data, int mode)
{
    if (Stopped())
        return QByteArray();
    // Once stopped, nothing is sent and the reply is empty.
    return m_channel.Exchange(CReaderFrame::Build(letter, data, mode));
}

QByteArray CReaderSearch::SendChecked(char letter, const QByteArray& data)
{
    if (Stopped())
        return QByteArray();
    bool corrupt = false;
    const QByteArray reply = m_channel.Exchange(CReaderFrame::Build(letter, data, CReaderFrame::FramedMode),
                                                CReaderChannel::kAnyEpoch, &corrupt);
    // A corrupt reply becomes empty, so IsFramedAck fails and the caller's retry loop tries again.
    return corrupt ? QByteArray() : reply;
}

CSearchOutcome CReaderSearch::Finish(End end, QList<int> messages)
{
    CSearchOutcome outcome;
    if (end == End::Success) {
        // Whether the line repeats its replies is learnt from the search's
        // own frames, and where they leave it open, from one barrier: the
        // copy of the last reply then cannot keep a later command waiting.
        // What stays open (a Tern's only reply is its identity) is learnt
        // from the frames that follow; a command that could be mistaken
        // for a copy still owed meanwhile waits for one barrier.
        m_channel.Purge();
        m_channel.LearnHabit([this] { return Stopped(); });
        outcome.success = true;
        return outcome;
    }
    // The channel is purged before it is closed, as on success, so no stale bytes stay in the
    // matcher.
    m_channel.Purge();
    m_channel.Close();
    m_status.SetDisconnected();
    if (end == End::Cancelled) {
        outcome.cancelled = true;
        return outcome;
    }
    // The no-reader text comes after the step's own texts; a failed login, for example, gives
    // kTextLoginFailed and then kTextNoReader.
    messages.append(kTextNoReader);
    outcome.messages = messages;
    return outcome;
}

bool CReaderSearch::Open(quint8 baudSelector) const
{
    // Only a return of 1 from the opener counts, and a missing opener counts as failure.
    return m_open && m_open(m_portName, baudSelector) == 1;
}

CSearchOutcome CReaderSearch::Run(quint32 comPort)
{
    // The port number becomes a Windows-style name; 3 gives "COM3".
    m_portName = QStringLiteral("COM%1").arg(comPort);
    // This clears the master transponder of any earlier connection.
    m_status.SetMasterTransponder(QString());
    if (m_observer) {
        QString text;
        if (m_language) {
            text = QStringLiteral("\n") + m_language->GetLangItem(kTextSearchingOnPort, comPort) + QStringLiteral("\n")
                + m_language->GetLangItem(kTextPleaseWait);
        }
        m_observer->SearchProgress(comPort >= quint32(kLastPortNumber) ? 5 : 1, 1, text);
    }
    m_status.SetConnection(int(comPort), CLinkStatus::ReaderNone);
    if (Stopped())
        return Finish(End::Cancelled);
    if (!Open(CSerialPort::kBaud57200))
        return Finish(Stopped() ? End::Cancelled : End::Failure, {kTextPortNotOpened});

    QByteArray identity;
    for (int i = 0; i < kFramedIdentityTries && identity.isEmpty(); ++i) {
        const QByteArray reply = Send('H', QByteArray(), CReaderFrame::FramedMode);
        // Only an 8-byte reply beginning with "QMZT" counts. Its first six bytes are the identity,
        // and the rest is not examined.
        if (reply.size() == 8 && reply.startsWith("QMZT"))
            identity = reply;
        if (Stopped())
            return Finish(End::Cancelled);
    }
    // Five framed tries without an identity fall through to the plain search.
    if (!identity.isEmpty())
        return SearchFramed(identity);
    return SearchPlain(comPort);
}

CSearchOutcome CReaderSearch::SearchFramed(const QByteArray& identity)
{
    // The identity's checksum is not tested: readers differ in it.
    const int type = FramedReaderType(identity.left(6));
    if (type == CLinkStatus::ReaderNone)
        return Finish(End::Failure);
    m_status.SetReaderType(type);

    // Login. Only a whole reply counts: a shorter one, even with a valid
    // checksum, would give an identification that matches nothing later.
    QByteArray login;
    // The stop flag is checked before the reply is judged, so a stop during a try always cancels.
    for (int i = 0; i < kLoginTries && login.isEmpty(); ++i) {
        const QByteArray reply = Send('L', "S0000", CReaderFrame::FramedMode);
        if (Stopped())
            return Finish(End::Cancelled);
        if (reply.size() == kLoginReplyLength && CReaderFrame::HasValidChecksum(reply))
            login = reply;
    }
    if (login.isEmpty())
        return Finish(End::Failure, {kTextLoginFailed});
    // The identification is bytes 4 to 23 of the 26-byte login reply.
    const QByteArray identification = login.mid(4, 20);
    m_status.SetIdentification(QString::fromLatin1(identification));

    // A reader without an identification gets this connection's session
    // string. Only the identification field is looked at, never the
    // checksum after it, and only an acknowledged write counts.
    if (identification.contains("FFFFFFFFFF")) {
        const QByteArray session = m_status.Read().sessionString.toLatin1();
        bool acknowledged = false;
        for (int i = 0; i < kWriteTries && !acknowledged; ++i) {
            acknowledged = CReaderFrame::IsFramedAck(SendChecked('S', "S0000" + session));
            if (Stopped())
                return Finish(End::Cancelled);
        }
        if (!acknowledged)
            return Finish(End::Failure, {kTextNotAcknowledged});
        // After the write is acknowledged, the status carries the session string as the
        // identification.
        m_status.SetIdentification(QString::fromLatin1(session));
    }

    for (int i = 0; i < kWriteTries; ++i) {
        const QString clock = BuildClockString(); // anew for every send
        if (clock.isEmpty())
            return Finish(End::Failure, {kTextPlainOpenFailed});
        const bool acknowledged = CReaderFrame::IsFramedAck(SendChecked('S', clock.toLatin1()));
        if (Stopped())
            return Finish(End::Cancelled);
        // Only an acknowledged clock write makes the framed search succeed.
        if (acknowledged)
            return Finish(End::Success);
    }
    return Finish(End::Failure, {kTextNotAcknowledged});
}

CSearchOutcome CReaderSearch::SearchPlain(quint32 comPort)
{
    // The port opened for the framed tries is closed before it is reopened at 9600.
    m_channel.Close();
    if (Stopped())
        return Finish(End::Cancelled);
    if (!Open(CSerialPort::kBaud9600))
        return Finish(Stopped() ? End::Cancelled : End::Failure, {kTextPlainOpenFailed});

    // The plain reader gets a single identity try, unlike the five framed ones.
    const QByteArray identity = Send('H', QByteArray(), CReaderFrame::PlainMode);
    if (Stopped())
        return Finish(End::Cancelled);
    if (identity != "QMZT32" && identity != "QMZT31")
        return Finish(End::Failure);

    if (identity == "QMZT32") {
        m_status.SetConnection(int(comPort), CLinkStatus::ReaderWren);
        // The Wren's master is kept only when the reply is exactly 10 bytes; otherwise it stays
        // empty, as Run cleared it.
        const QByteArray master = Send('G', "00", CReaderFrame::PlainMode);
        if (Stopped())
            return Finish(End::Cancelled);
        if (master.size() == 10)
            m_status.SetMasterTransponder(QString::fromLatin1(master));
    } else {
        // A Tern is not asked for a master.
        m_status.SetConnection(int(comPort), CLinkStatus::ReaderTern);
    }
    return Finish(End::Success);
}
