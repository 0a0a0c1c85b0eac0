/*
 * Simulates a transponder reader on a pseudo-terminal for tests, answering as one of five models
 * in either a checksummed framed protocol or a plain one. A background thread polls the master
 * side, assembles STX/EOT frames from the bytes the program writes to the slave, logs each frame
 * and builds replies. Replies wait in a due-time-ordered queue that the same thread writes out,
 * optionally paced at the model's baud rate, with every protocol delay multiplied by the time
 * scale. One mutex guards all state shared by the thread and the test-facing setters, getters and
 * fault switches, and text crossing threads is deep-copied. Most fault settings are one-shot or
 * counted and are used up as matching frames arrive, while tests wait on the frame log through a
 * condition variable.
 */
#include "CSimulatedReader.h"

#include <QSettings>

#include <algorithm>
#include <cmath>
#include <asm/termbits.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const char kStx = 0x02;
const char kEot = 0x04;
const char kAck = 0x06;
const char kNak = 0x15;
// Longest frame body kept; a frame that grows past it is thrown away and the next STX starts
// afresh.
const int kMaxBody = 512;
// Length of the learn window opened by the plain 'M' command, in protocol milliseconds, so it is
// stretched by the time scale like every other delay.
const int kLearnWindowMs = 10000;

// Uppercase hex padded on the left with zeros, for example Hex(5, 2) gives "05" and Hex(255, 4)
// gives "00FF"; wider values are not cut.
QByteArray Hex(unsigned value, int width)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(width, '0');
}

QByteArray TwoDigits(int value)
{
    return QByteArray::number(value).rightJustified(2, '0');
}

// Only uppercase digits count, so "0a" fails, and an empty text is never hex.
bool IsHex(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

bool ParseHex(const QByteArray& text, unsigned& value)
{
    if (!IsHex(text))
        return false;
    bool ok = false;
    value = text.toUInt(&ok, 16);
    return ok;
}

// Empty text is rejected, so callers can take a successful check to mean at least one digit.
bool IsDigits(const QByteArray& text)
{
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return !text.isEmpty();
}

// A copy that shares no data with the original. Text crosses between the
// test's threads and the simulator's only this way: Qt's shared data is
// released inside the (uninstrumented) Qt library, which ThreadSanitizer
// cannot see, so shared blocks would show as false races.
QByteArray Own(const QByteArray& text)
{
    return QByteArray(text.constData(), text.size());
}

// Wraps a body in STX and EOT; every byte sequence queued as a reply or report goes through this
// unless replaced raw.
QByteArray Framed(const QByteArray& body)
{
    return kStx + body + kEot;
}

} // namespace

// Sum of all bytes modulo 256 as two hex digits: for "FFH" the bytes 70, 70 and 72 add to 212,
// giving "D4".
QByteArray CSimulatedReader::Checksum(const QByteArray& text)
{
    unsigned sum = 0;
    for (char c : text)
        sum += static_cast<unsigned char>(c);
    return Hex(sum & 0xFF, 2);
}

QString CSimulatedReader::ModelName(Model model)
{
    switch (model) {
    case Kite: return QStringLiteral("Kite");
    case Heron: return QStringLiteral("Heron");
    case Egret: return QStringLiteral("Egret");
    case Wren: return QStringLiteral("Wren");
    case Tern: return QStringLiteral("Tern");
    }
    return QString();
}

// Matches without regard to case; the name is left untouched when nothing matches.
bool CSimulatedReader::ModelFromName(const QString& name, Model& model)
{
    for (Model m : {Kite, Heron, Egret, Wren, Tern}) {
        if (ModelName(m).compare(name, Qt::CaseInsensitive) == 0) {
            model = m;
            return true;
        }
    }
    return false;
}

int CSimulatedReader::EventCapacity(Model model)
{
    switch (model) {
    case Kite: return 5000;
    case Heron: return 2900;
    case Egret: return 4000;
    default: return 0;
    }
}

QByteArray CSimulatedReader::DefaultIdentification(Model model)
{
    // Each framed model its own, so that two simulators of different
    // models are two readers; the first two characters are the address.
    switch (model) {
    case Heron: return "0123456789ABCDEF0224";
    case Egret: return "0123456789ABCDEF0325";
    default: return "0123456789ABCDEF0123";
    }
}

int CSimulatedReader::TransponderCapacity(Model model)
{
    switch (model) {
    case Kite: return 500;
    case Heron: return 100;
    case Egret: return 1000;
    default: return 0;
    }
}

// A time scale of zero or below falls back to 1, so NowMs and Real never divide or multiply by an
// unusable factor.
CSimulatedReader::CSimulatedReader(Model model, double timeScale)
    : m_model(model)
    , m_scale(timeScale > 0.0 ? timeScale : 1.0)
    , m_started(Clock::now())
    , m_identification(DefaultIdentification(model))
{
    // Wren starts with one list entry as its master; Tern starts with a single empty slot, which
    // 'G' refuses until a master is set.
    if (model == Wren)
        m_list = {QByteArray("0A1B2C3D4E")};
    else if (model == Tern)
        m_list = {QByteArray()}; // no master

    // Any failure from here on returns early without a thread, so IsRunning reports false and the
    // destructor closes only what was opened.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        return;
    char name[128] = {};
    if (ptsname_r(m_master, name, sizeof name) != 0)
        return;
    m_slavePath = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0)
        return;
    // Raw from the start: a slave in its default cooked mode would echo the
    // simulator's replies back to it.
    termios2 t{};
    // Clearing input, output and local flags and forcing eight bits without parity makes the slave
    // raw, and CLOCAL keeps it from waiting on modem lines.
    if (ioctl(m_slave, TCGETS2, &t) == 0) {
        t.c_iflag = 0;
        t.c_oflag = 0;
        t.c_lflag = 0;
        t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | CSTOPB)) | CS8 | CREAD | CLOCAL;
        (void)ioctl(m_slave, TCSETS2, &t);
    }
    // The master must not block: WriteDueLocked writes under the mutex and treats EAGAIN as a full
    // terminal to retry a millisecond later.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // The eventfd lets any thread wake the poll in Run when the queue, a drop or the stop flag
    // changes.
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wake < 0)
        return;
    m_thread = std::thread([this] { Run(); });
}

// The stop flag is set and the thread woken under the lock, and the thread is joined before any
// descriptor is closed, because Run still polls them until it sees the flag.
CSimulatedReader::~CSimulatedReader()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        WakeLocked();
    }
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : {m_master, m_slave, m_wake}) {
        if (fd >= 0)
            ::close(fd);
    }
}

// Only true when the whole pty setup succeeded and the thread started.
bool CSimulatedReader::IsRunning() const
{
    return m_thread.joinable();
}

// Publishes the slave path as the given COM port number in the user's native settings and syncs at
// once, so a program started afterwards finds it.
void CSimulatedReader::RegisterAs(int comNumber) const
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Velmora", "Quandor");
    settings.setValue(QStringLiteral("Ports/COM%1").arg(comNumber), m_slavePath);
    settings.sync();
}

bool CSimulatedReader::IsFramed() const
{
    return m_model == Kite || m_model == Heron || m_model == Egret;
}

unsigned CSimulatedReader::OwnBaud() const
{
    return IsFramed() ? 57200 : 9600;
}

unsigned CSimulatedReader::LineBaud() const
{
    // The master reports the termios of the slave, which the program set.
    termios2 t{};
    // Returns 0 once the line has been dropped and the master closed.
    if (m_master < 0 || ioctl(m_master, TCGETS2, &t) != 0)
        return 0;
    return t.c_ispeed;
}

// Protocol time since construction: with a scale of 10, 5000 ms of real time read as 500 ms.
qint64 CSimulatedReader::NowMs() const
{
    const auto realUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_started).count();
    return qint64(double(realUs) / 1000.0 / m_scale);
}

// Inverse of NowMs: with a scale of 10, 100 protocol ms become 1,000,000 µs of real time.
std::chrono::microseconds CSimulatedReader::Real(qint64 protocolMs) const
{
    return std::chrono::microseconds(std::llround(double(protocolMs) * 1000.0 * m_scale));
}

// The eventfd counter adds up repeated wakes, and a single read in Run empties it, so callers may
// wake as often as they like.
void CSimulatedReader::WakeLocked()
{
    const uint64_t one = 1;
    if (m_wake >= 0)
        (void)!::write(m_wake, &one, sizeof one);
}

// Each pass does its locked work first, then polls without the lock so test threads can change
// settings while the thread sleeps.
void CSimulatedReader::Run()
{
    for (;;) {
        int timeoutMs = -1;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                return;
            // Dropping closes the master for good and discards queued output; m_lastReplyDue is
            // reset so later replies are not held behind the old schedule.
            if (m_dropRequested && m_master >= 0) {
                ::close(m_master);
                m_master = -1;
                m_outgoing.clear();
                m_lastReplyDue = Clock::time_point();
            }
            const Clock::time_point now = Clock::now();
            Clock::time_point next;
            // No timeout (-1) when nothing is queued; poll then sleeps until a byte arrives or a
            // wake is written.
            if (m_master >= 0 && WriteDueLocked(now, next)) {
                const auto waitUs = std::chrono::duration_cast<std::chrono::microseconds>(next - now).count();
                // Rounds up so poll never returns before the due time: 1500 µs become 2 ms, and a
                // due time already past gives 0.
                timeoutMs = waitUs > 0 ? int((waitUs + 999) / 1000) : 0;
            }
        }
        // The master is left out of the poll set once dropped, since its descriptor is -1.
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_master, POLLIN, 0}};
        const int count = m_master >= 0 ? 2 : 1;
        // EINTR only repeats the loop; any other poll failure ends the thread.
        if (::poll(fds, nfds_t(count), timeoutMs) < 0 && errno != EINTR)
            return;
        // Draining the eventfd keeps poll from returning at once on the next pass.
        if (fds[0].revents) {
            uint64_t value = 0;
            (void)!::read(m_wake, &value, sizeof value);
        }
        // Bytes are handed to OnByte under the mutex so each frame is logged and answered
        // atomically with respect to the test thread; a read of zero or less handles nothing.
        if (count == 2 && (fds[1].revents & POLLIN)) {
            char buffer[256];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            std::lock_guard<std::mutex> lock(m_mutex);
            for (ssize_t i = 0; i < n; ++i)
                OnByte(static_cast<unsigned char>(buffer[i]));
        }
    }
}

// Writes what is due from the queue head and returns true with next set to when it should be
// called again, or false when the queue is empty or the line failed. A byte is ten bits, so at
// 9600 baud and scale 1 it takes about 1041.7 µs.
bool CSimulatedReader::WriteDueLocked(Clock::time_point now, Clock::time_point& next)
{
    // Start, eight data and stop bit, at the simulator's time scale.
    const double byteUs = 10e6 / double(OwnBaud()) * m_scale;
    while (!m_outgoing.empty()) {
        Outgoing& out = m_outgoing.front();
        // The head keeps its start time once started; later frames are never put in front of it.
        if (!out.started) {
            if (out.due > now) {
                next = out.due;
                return true;
            }
            out.started = true;
            out.startedAt = now;
        }
        qsizetype allowed = out.bytes.size();
        // With pacing, bytes are released as time passes: one at the start, three after 2100 µs at
        // 9600 baud, since 2100 / 1041.7 rounds down to 2, plus 1.
        if (m_pacing) {
            const auto elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(now - out.startedAt).count();
            allowed = std::min(allowed, qsizetype(double(elapsedUs) / byteUs) + 1);
        }
        if (allowed > out.sent) {
            const ssize_t n = ::write(m_master, out.bytes.constData() + out.sent, size_t(allowed - out.sent));
            // EAGAIN and EINTR leave the frame to be retried; any other error clears the whole
            // queue.
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                m_outgoing.clear(); // the line is gone
                m_lastReplyDue = Clock::time_point();
                return false;
            }
            if (n > 0)
                out.sent += n;
            // A short write means the pty buffer is full, so the rest is tried again a millisecond
            // later.
            if (out.sent < allowed) {
                next = now + std::chrono::milliseconds(1); // the terminal is full: shortly again
                return true;
            }
        }
        // A finished frame is popped and the loop goes on, so frames already due go out in the
        // same call.
        if (out.sent >= out.bytes.size()) {
            m_outgoing.pop_front();
            continue;
        }
        // With pacing on, the next byte is due once as many byte times have passed since the start
        // as bytes were sent.
        next = out.startedAt + std::chrono::microseconds(qint64(double(out.sent) * byteUs));
        return true;
    }
    return false;
}

// Every byte is counted, even those outside a frame, which are otherwise ignored.
void CSimulatedReader::OnByte(unsigned char byte)
{
    ++m_bytesReceived;
    // A new STX drops any half-built frame, so a frame cut short without its EOT is never
    // answered.
    if (byte == kStx) {
        m_partial.clear();
        m_inFrame = true;
    } else if (byte == kEot) {
        if (m_inFrame)
            OnFrame(m_partial);
        m_inFrame = false;
        m_partial.clear();
    } else if (m_inFrame) {
        m_partial.append(char(byte));
        // A body past kMaxBody is discarded whole, and the bytes up to the next STX are ignored.
        if (m_partial.size() > kMaxBody) {
            m_inFrame = false;
            m_partial.clear();
        }
    }
    // Waiters in WaitFor check their condition again after every byte, not only after whole
    // frames.
    m_logChanged.notify_all();
}

// Handles one complete body: it is logged first, then drop, silence, speed and ignore rules may
// stop it, then a reply is built, faulted as asked, and queued.
void CSimulatedReader::OnFrame(const QByteArray& body)
{
    const unsigned baud = LineBaud();
    // Every frame is logged with the line speed the program set, even the ones that get no answer.
    m_log.append(Frame{NowMs(), baud, body});
    // The counted drop fires on the frame that brings m_dropAfter to zero; the frame that causes a
    // drop never gets a reply.
    if ((m_dropAfter > 0 && --m_dropAfter == 0) || (!m_dropAt.isEmpty() && body.startsWith(m_dropAt))) {
        m_dropAt.clear();
        m_dropRequested = true;
        WakeLocked();
        return;
    }
    // The frame whose prefix turns silence on is the first one left unanswered.
    if (!m_silentFrom.isEmpty() && body.startsWith(m_silentFrom)) {
        m_silentFrom.clear();
        m_silent = true;
    }
    // With speed checking on, a frame sent at a baud other than the model's own goes unanswered,
    // as if garbled on the line.
    if (m_silent || (m_checkSpeed && baud != OwnBaud()))
        return;

    // The command letter sits after the two-character address in framed bodies and first in plain
    // ones; a body too short yields 0.
    const char letter = IsFramed() ? (body.size() > 2 ? body.at(2) : 0) : (body.isEmpty() ? 0 : body.at(0));
    // An ignore entry under the command's own letter is used first; one under 0 applies to any
    // command.
    for (char key : {letter, char(0)}) {
        auto it = m_ignore.find(key);
        if (it != m_ignore.end() && it.value() > 0) {
            if (--it.value() == 0)
                m_ignore.erase(it);
            return;
        }
    }

    // A null reply means the reader stays silent; an empty but non-null one would still be framed
    // and sent.
    QByteArray reply = IsFramed() ? AnswerFramed(body) : AnswerPlain(body);
    if (reply.isNull())
        return;
    // The prefix-based corruption is used up before the counted one; only framed replies carry a
    // checksum to corrupt.
    const bool corruptThis = TakeByPrefix(m_corruptPrefix, body);
    // The last two characters are the checksum and are swapped for "00", or "01" if they already
    // were "00", so the sum is always wrong.
    if (IsFramed() && (corruptThis || m_corrupt > 0) && reply.size() >= 2) {
        if (!corruptThis)
            --m_corrupt;
        const QByteArray good = reply.right(2);
        reply.chop(2);
        reply += good == "00" ? QByteArray("01") : QByteArray("00");
    }
    // A replacement takes the place of the whole framed reply, corruption included, and only once.
    QByteArray bytes = Framed(reply);
    if (m_hasReplacement) {
        bytes = m_replacement;
        m_hasReplacement = false;
    }
    // Repeats are taken before the injected report is added, so they carry the reply alone.
    const QByteArray copy = bytes;
    // The injected report is sent in the same write just before the reply, framed with letter 'R'.
    if (!m_injectReport.isEmpty()) {
        bytes.prepend(Framed('R' + m_injectReport));
        m_injectReport.clear();
    }
    // The one-shot delay and the prefix delay add to the standing latency, and each is cleared
    // when used.
    int delay = m_latencyMs + m_nextDelayMs;
    m_nextDelayMs = 0;
    if (!m_delayPrefix.isEmpty() && body.startsWith(m_delayPrefix)) {
        delay += m_delayPrefixMs;
        m_delayPrefix.clear();
    }
    Queue(bytes, delay, Order::Reply);
    // A gap of 0 or more repeats every reply; that gap is counted from the reply's own due time in
    // Queue.
    if (m_repeatGapMs >= 0)
        Queue(copy, m_repeatGapMs, Order::Copy);
    if (!m_repeatOncePrefix.isEmpty() && body.startsWith(m_repeatOncePrefix)) {
        m_repeatOncePrefix.clear();
        Queue(copy, m_repeatOnceGapMs, Order::Copy);
    }
}

// Framed bodies are "FF", a letter, data and two checksum characters: "FFH" with its sum "D4"
// makes "FFHD4", size 5, with empty data and echo '0'.
QByteArray CSimulatedReader::AnswerFramed(const QByteArray& body)
{
    // Bodies not addressed "FF" or too short to hold letter and checksum get no answer at all.
    if (body.size() < 5 || !body.startsWith("FF"))
        return QByteArray();
    // The checksum covers everything before its own two characters; a mismatch means silence, not
    // a NAK.
    if (Checksum(body.left(body.size() - 2)) != body.right(2))
        return QByteArray();
    const char letter = body.at(2);
    const QByteArray data = body.mid(3, body.size() - 5);
    // The first data character is echoed in replies; with no data '0' is used.
    const char echo = data.isEmpty() ? '0' : data.at(0);

    auto nak = m_nak.find(letter);
    // The prefix rule is looked up and used up before the letter count, and takes priority over
    // it.
    const bool nakThis = TakeByPrefix(m_nakPrefix, body);
    if (nakThis || (nak != m_nak.end() && nak.value() > 0)) {
        if (!nakThis)
            --nak.value();
        const QByteArray text = QByteArray("FF") + letter + echo + kNak;
        return text + Checksum(text);
    }

    // Forced answers match the body from the letter onward, so the request leaves out the "FF".
    // The first match wins, its count goes down, and its payload is sent as given with a checksum
    // added.
    for (int i = 0; i < m_answerNext.size(); ++i) {
        Forced& forced = m_answerNext[i];
        if (!body.mid(2).startsWith(forced.request))
            continue;
        const QByteArray text = forced.payload;
        const bool bad = forced.badChecksum;
        if (--forced.count <= 0)
            m_answerNext.removeAt(i);
        const QByteArray sum = Checksum(text);
        return text + (bad ? (sum == "00" ? QByteArray("01") : QByteArray("00")) : sum);
    }

    QByteArray payload;
    switch (letter) {
    // The identity reply has no "FF" head, only the identity and its checksum.
    case 'H': {
        const QByteArray identity = m_identityOverride.isEmpty()
            ? (m_model == Kite ? "QMZT18" : m_model == Heron ? "QMZT17" : "QMZT27")
            : m_identityOverride;
        return identity + Checksum(identity);
    }
    // Tags given to PresentTag are handed out in order and used up; after them a held tag is
    // repeated on every poll; with neither, NOTAG is answered.
    case 'C':
        if (data != "T")
            break;
        if (!m_pendingTags.isEmpty())
            payload = "FFCT" + m_pendingTags.takeFirst();
        else if (!m_heldTag.isEmpty())
            payload = "FFCT" + m_heldTag;
        else
            payload = "FFCTNOTAG";
        return payload + Checksum(payload);
    case 'L':
        payload = FramedRead(echo, data);
        break;
    case 'S':
        payload = FramedWrite(echo, data);
        break;
    default:
        break;
    }
    // Any read or write that FramedRead or FramedWrite refuses comes back as a NAK carrying the
    // command letter and echo.
    if (payload.isEmpty())
        payload = QByteArray("FF") + letter + echo + kNak;
    return payload + Checksum(payload);
}

// Serves reads of the identification, four parameters, event records and transponder slots;
// anything else returns empty, which AnswerFramed turns into a NAK.
QByteArray CSimulatedReader::FramedRead(char echo, const QByteArray& data)
{
    const QByteArray head = QByteArray("FFL") + echo;
    unsigned index = 0;
    if (data == "S0000")
        return head + m_identification;
    // Index 3 gives the index of the last event, so three events read "0002", and an empty store
    // reads "FFFF".
    if (data.size() == 5 && data.at(0) == 'P' && ParseHex(data.mid(1), index)) {
        switch (index) {
        case 0: return head + Hex(m_parameter, 4);
        case 1: return head + Hex(m_switchCode, 4);
        case 2: return head + Hex(unsigned(m_transponderCount), 4);
        case 3: return head + (m_events.isEmpty() ? QByteArray("FFFF") : Hex(unsigned(m_events.size() - 1), 4));
        default: return QByteArray();
        }
    }
    // Any index below the model's capacity is readable; slots past the stored events come back as
    // a record of zeros.
    if (data.size() == 5 && data.at(0) == 'E' && ParseHex(data.mid(1), index)) {
        if (int(index) >= EventCapacity(m_model))
            return QByteArray();
        return head + EventRecord(int(index));
    }
    // A slot must lie below the set count and have been written; otherwise the read is refused.
    if (data.size() == 5 && data.at(0) == 'T' && ParseHex(data.mid(1), index)) {
        if (int(index) >= m_transponderCount || !m_transponders.contains(int(index)))
            return QByteArray();
        return head + m_transponders.value(int(index));
    }
    return QByteArray();
}

QByteArray CSimulatedReader::EventRecord(int number) const
{
    // A record of zeros in the same length as a real one, for slots not yet filled.
    if (number >= m_events.size())
        return "0000000000" "0000" "00" "00" "00";
    const Event& e = m_events.at(number);
    // Day and month go out as two decimal digits packed into the low byte and OR'd with the kind
    // bits: day 25 gives 0x25.
    const unsigned b1 = e.kind1 | unsigned(e.day / 10) << 4 | unsigned(e.day % 10);
    const unsigned b2 = e.kind2 | unsigned(e.month / 10) << 4 | unsigned(e.month % 10);
    // Record layout: number, hour, minute, the two packed bytes in hex, then the last two digits
    // of the year.
    return e.number + TwoDigits(e.hour) + TwoDigits(e.minute) + Hex(b1, 2) + Hex(b2, 2) + TwoDigits(e.year % 100);
}

// Applies a framed write and returns an ACK carrying the echo, or empty to have AnswerFramed NAK
// it, leaving state untouched.
QByteArray CSimulatedReader::FramedWrite(char echo, const QByteArray& data)
{
    const QByteArray ack = QByteArray("FFS") + echo + kAck;
    unsigned value = 0;
    unsigned index = 0;
    // Up to 20 uppercase hex characters are taken and padded on the right with '0' to 20; an empty
    // id fails IsHex and is refused.
    if (data.startsWith("S0000")) {
        const QByteArray id = data.mid(5);
        if (id.size() > 20 || !IsHex(id))
            return QByteArray();
        m_identification = id.leftJustified(20, '0');
        return ack;
    }
    // Fourteen digits in the order seconds, minutes, hours, weekday, day, month and two more that
    // are not checked.
    if (data.startsWith("U0000")) {
        const QByteArray f = data.mid(5);
        if (f.size() != 14 || !IsDigits(f))
            return QByteArray();
        const int ss = f.mid(0, 2).toInt(), mm = f.mid(2, 2).toInt(), hh = f.mid(4, 2).toInt();
        const int wd = f.mid(6, 2).toInt(), dd = f.mid(8, 2).toInt(), mo = f.mid(10, 2).toInt();
        if (ss > 59 || mm > 59 || hh > 23 || wd < 1 || wd > 7 || dd < 1 || dd > 31 || mo < 1 || mo > 12)
            return QByteArray();
        // The whole data is kept, "U0000" included, for LastClock to return.
        m_clock = data;
        return ack;
    }
    // Exactly "P", four hex digits of index and four of value.
    if (data.size() == 9 && data.startsWith('P') && ParseHex(data.mid(1, 4), index) && ParseHex(data.mid(5), value)) {
        switch (index) {
        case 0: m_parameter = quint16(value); return ack;
        case 1: m_switchCode = quint16(value); return ack;
        case 2:
            if (int(value) > TransponderCapacity(m_model))
                return QByteArray();
            m_transponderCount = int(value);
            return ack;
        // The event store is cleared only by writing FFFF to index 3; any other value is refused.
        case 3:
            if (value != 0xFFFF)
                return QByteArray();
            m_events.clear();
            return ack;
        default: return QByteArray();
        }
    }
    // Exactly "T", four hex index digits and a ten-character hex number, into a slot below the
    // current count.
    if (data.size() == 15 && data.startsWith('T') && ParseHex(data.mid(1, 4), index)) {
        const QByteArray number = data.mid(5);
        if (int(index) >= m_transponderCount || number.size() != 10 || !IsHex(number))
            return QByteArray();
        m_transponders[int(index)] = number;
        return ack;
    }
    // Weekdays come as two hex digits, and the from and to times as four digits each; the index is
    // not limited.
    if (data.size() == 15 && data.startsWith('Z') && ParseHex(data.mid(1, 4), index) && ParseHex(data.mid(5, 2), value)
        && IsDigits(data.mid(7))) {
        m_windows[int(index)] = TimeWindow{quint8(value), data.mid(7, 4), data.mid(11, 4)};
        return ack;
    }
    return QByteArray();
}

// Plain bodies are a letter and its data; unknown letters or malformed data get no reply, while
// refused commands get a single NAK byte.
QByteArray CSimulatedReader::AnswerPlain(const QByteArray& body)
{
    if (body.isEmpty())
        return QByteArray();
    const char letter = body.at(0);
    const QByteArray data = body.mid(1);
    // Both plain models keep a list; the Wren's settings commands are the
    // Tern's only when asked for.
    const QByteArray commands = m_model == Wren || m_ternExtended ? "HGCMSJKDYZ" : "HGSJKDYZ";
    if (!commands.contains(letter))
        return QByteArray(); // not a command of this reader

    auto nak = m_nak.find(letter);
    const bool nakThis = TakeByPrefix(m_nakPrefix, body);
    if (nakThis || (nak != m_nak.end() && nak.value() > 0)) {
        if (!nakThis)
            --nak.value();
        return QByteArray(1, kNak);
    }

    const QByteArray ack(1, kAck);
    const QByteArray refused(1, kNak);
    unsigned value = 0;
    switch (letter) {
    case 'H':
        if (!data.isEmpty())
            return QByteArray();
        if (!m_identityOverride.isEmpty())
            return m_identityOverride;
        return m_model == Tern ? "QMZT31" : "QMZT32";
    case 'G':
        // The two hex digits index the list, and an empty entry is refused the same as one out of
        // range.
        if (data.size() != 2 || !ParseHex(data, value) || int(value) >= m_list.size() || m_list.at(int(value)).isEmpty())
            return refused;
        return m_list.at(int(value));
    case 'C':
        // One hex digit: bit 0 is standalone, bit 1 master active, so both set read "3".
        if (data == "0")
            return Hex((m_standalone ? 1u : 0u) | (m_masterActive ? 2u : 0u), 1);
        if (data == "1")
            return QByteArray::number(m_switchTime);
        return refused;
    case 'M':
        // Opens the learn window in which PresentTag stores the next tag as the master.
        m_learnUntil = Clock::now() + Real(kLearnWindowMs);
        return ack;
    case 'S': {
        const QByteArray number = data.mid(2);
        // Twelve characters: two hex index digits, then a ten-character hex number.
        if (data.size() != 12 || !ParseHex(data.left(2), value) || number.size() != 10 || !IsHex(number))
            return refused;
        // Index 0 is allowed even on an empty list, which the next lines grow to one slot.
        if (value != 0 && int(value) >= m_list.size())
            return refused;
        if (m_list.isEmpty())
            m_list.append(QByteArray());
        m_list[int(value)] = number;
        return ack;
    }
    case 'J':
    case 'K':
        // J sets master active and K standalone; only "0" and "1" are accepted.
        if (data != "0" && data != "1")
            return refused;
        (letter == 'J' ? m_masterActive : m_standalone) = data == "1";
        return ack;
    case 'D':
        // Stored whatever it holds, as the reader does.
        m_switchTime = ParseHex(data.mid(1), value) ? int(value) : 0;
        return ack;
    case 'Y':
        return Hex(unsigned(m_list.size()), 2);
    case 'Z':
        // The length is parsed as hex, so "32" gives 50 and is the longest allowed; "33" is 51 and
        // refused, as is "00".
        if (data.size() != 2 || !ParseHex(data, value) || value == 0 || value > 50)
            return refused;
        while (m_list.size() < int(value))
            m_list.append(QByteArray());
        while (m_list.size() > int(value))
            m_list.removeLast();
        return ack;
    default:
        return QByteArray();
    }
}

// Uses the first matching entry in key order, takes one from its count and erases it at zero;
// entries set with a count of 0 or less never match.
bool CSimulatedReader::TakeByPrefix(QMap<QByteArray, int>& faults, const QByteArray& body)
{
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it.value() > 0 && body.startsWith(it.key())) {
            if (--it.value() == 0)
                faults.erase(it);
            return true;
        }
    }
    return false;
}

// Schedules bytes after a protocol delay; Reply and Copy frames also move m_lastReplyDue forward,
// while Due frames leave it as it is.
void CSimulatedReader::Queue(const QByteArray& bytes, int delayMs, Order order)
{
    Outgoing out;
    out.due = Clock::now() + Real(delayMs);
    // A reply is never due before the previous reply, so a short delay cannot overtake a long one.
    // A copy counts its gap from that previous due time: reply due at T+50 and a gap of 20 gives
    // T+70.
    if (order == Order::Reply)
        out.due = std::max(out.due, m_lastReplyDue);
    else if (order == Order::Copy)
        out.due = m_lastReplyDue + Real(delayMs);
    if (order != Order::Due)
        m_lastReplyDue = out.due;
    out.bytes = bytes;
    // In the order they are due, after the frame on the line; frames due
    // at the same time keep the order they were made in.
    auto at = m_outgoing.begin();
    // A head that has started writing stays first so its bytes are not split by another frame.
    if (at != m_outgoing.end() && at->started)
        ++at;
    // Stepping past equal due times keeps frames that share a time in the order they were queued.
    while (at != m_outgoing.end() && at->due <= out.due)
        ++at;
    m_outgoing.insert(at, out);
    WakeLocked();
}

// --- state

void CSimulatedReader::SetIdentification(const QByteArray& id20)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_identification = Own(id20);
}

QByteArray CSimulatedReader::Identification() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return Own(m_identification);
}

QByteArray CSimulatedReader::LastClock() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return Own(m_clock);
}

void CSimulatedReader::SetParameter(quint16 value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_parameter = value;
}

quint16 CSimulatedReader::Parameter() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_parameter;
}

void CSimulatedReader::SetSwitchCode(quint16 value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_switchCode = value;
}

quint16 CSimulatedReader::SwitchCode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_switchCode;
}

// Events past the model's capacity are silently not stored; models with capacity 0 store none.
void CSimulatedReader::AddEvent(const Event& event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_events.size() < EventCapacity(m_model)) {
        Event own = event;
        own.number = Own(event.number);
        m_events.append(own);
    }
}

void CSimulatedReader::FillEvents(int count, const Event& pattern)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < count && m_events.size() < EventCapacity(m_model); ++i) {
        Event e = pattern;
        e.number = Own(pattern.number);
        // Each copy is one minute later, carried into the hour: from 23:58, the fourth copy gets
        // minute 61 % 60 = 1 and hour (23 + 1) % 24 = 0.
        e.minute = (pattern.minute + i) % 60;
        e.hour = (pattern.hour + (pattern.minute + i) / 60) % 24;
        m_events.append(e);
    }
}

// A count of zero or less adds nothing; the request is matched from the command letter on, without
// the "FF".
void CSimulatedReader::AnswerNext(const QByteArray& request, const QByteArray& payload, int count, bool badChecksum)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (count > 0)
        m_answerNext.append(Forced{Own(request), Own(payload), count, badChecksum});
}

int CSimulatedReader::EventCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_events.size());
}

void CSimulatedReader::SetTransponderCount(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_transponderCount = count;
}

int CSimulatedReader::TransponderCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transponderCount;
}

// Writing a slot at or past the count raises the count to include it.
void CSimulatedReader::SetTransponder(int slot, const QByteArray& number)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_transponders[slot] = Own(number);
    m_transponderCount = qMax(m_transponderCount, slot + 1);
}

QByteArray CSimulatedReader::Transponder(int slot) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return Own(m_transponders.value(slot));
}

QMap<int, CSimulatedReader::TimeWindow> CSimulatedReader::TimeWindows() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QMap<int, TimeWindow> copy;
    for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it)
        copy.insert(it.key(), TimeWindow{it->weekdays, Own(it->from), Own(it->to)});
    return copy;
}

// Slot 0 of the list is the master; an empty list is first grown to hold it.
void CSimulatedReader::SetMaster(const QByteArray& number)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_list.isEmpty())
        m_list.append(QByteArray());
    m_list[0] = Own(number);
}

QByteArray CSimulatedReader::Master() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_list.isEmpty() ? QByteArray() : Own(m_list.at(0));
}

void CSimulatedReader::SetListLength(int length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    while (m_list.size() < length)
        m_list.append(QByteArray());
    while (m_list.size() > length)
        m_list.removeLast();
}

// The list grows with empty entries up to the index; negative indices are ignored.
void CSimulatedReader::SetListEntry(int index, const QByteArray& number10)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0)
        return;
    while (m_list.size() <= index)
        m_list.append(QByteArray());
    m_list[index] = Own(number10);
}

int CSimulatedReader::ListLength() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_list.size());
}

QByteArray CSimulatedReader::ListEntry(int index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return index >= 0 && index < m_list.size() ? Own(m_list.at(index)) : QByteArray();
}

bool CSimulatedReader::MasterActive() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_masterActive;
}

bool CSimulatedReader::Standalone() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_standalone;
}

int CSimulatedReader::SwitchTime() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_switchTime;
}

void CSimulatedReader::SetTernExtended(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ternExtended = on;
}

void CSimulatedReader::SetLearnReportsAsR(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_learnAsR = on;
}

// Framed models queue the tag for the next "CT" poll. Plain models send it unasked as an 'R'
// frame, or, within the learn window, store it as master and report it as 'M' unless set to report
// 'R'.
void CSimulatedReader::PresentTag(const QByteArray& number10)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (IsFramed()) {
        m_pendingTags.append(Own(number10));
        return;
    }
    char letter = 'R';
    if (Clock::now() < m_learnUntil) {
        m_learnUntil = Clock::time_point();
        if (m_list.isEmpty())
            m_list.append(QByteArray());
        m_list[0] = Own(number10);
        letter = m_learnAsR ? 'R' : 'M';
    }
    // Silence stops the report only; a tag learned inside the window is still stored as master.
    if (!m_silent)
        Queue(Framed(letter + Own(number10)), 0);
}

// Framed models answer the held tag to every poll until ReleaseTag; plain models present it once,
// since they report tags unasked.
void CSimulatedReader::HoldTag(const QByteArray& number10)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (IsFramed()) {
            m_heldTag = Own(number10);
            return;
        }
    }
    // Called after the lock is released, because PresentTag takes the same non-recursive mutex.
    PresentTag(number10);
}

void CSimulatedReader::ReleaseTag()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_heldTag.clear();
}

// --- faults

void CSimulatedReader::SetPacing(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pacing = on;
}

// Frames the body for the next reply; ReplaceNextReply sends its bytes without adding a frame.
void CSimulatedReader::ReplyNextWith(const QByteArray& body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replacement = Framed(Own(body));
    m_hasReplacement = true;
}

// Also cancels a pending SilentFrom, so it cannot turn silence on later.
void CSimulatedReader::SetSilent(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = on;
    m_silentFrom.clear();
}

// Silence starts at the first frame with this prefix and lasts until SetSilent.
void CSimulatedReader::SilentFrom(const QByteArray& prefix)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silentFrom = prefix;
}

void CSimulatedReader::SetLatency(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_latencyMs = ms;
}

// Added to the latency of the next reply only.
void CSimulatedReader::DelayNextReply(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nextDelayMs = ms;
}

// Applies once, to the first body starting with the prefix, on top of latency.
void CSimulatedReader::DelayReplyTo(const QByteArray& prefix, int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delayPrefix = Own(prefix);
    m_delayPrefixMs = ms;
}

// Each of the next count commands with this letter is NAK'd; both protocols check it.
void CSimulatedReader::NakNext(char letter, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nak[letter] = count;
}

// Counts framed replies only; a prefix-based corruption does not use up this count.
void CSimulatedReader::CorruptNextChecksums(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_corrupt = count;
}

void CSimulatedReader::NakNextTo(const QByteArray& prefix, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nakPrefix[Own(prefix)] = count;
}

void CSimulatedReader::CorruptNextTo(const QByteArray& prefix, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_corruptPrefix[Own(prefix)] = count;
}

// Letter 0 applies to every command; frames ignored still appear in the log.
void CSimulatedReader::IgnoreNext(char letter, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ignore[letter] = count;
}

// Sent as a framed 'R' report just ahead of the next reply, whatever command that reply answers.
void CSimulatedReader::InjectReportBeforeNextReply(const QByteArray& number10)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_injectReport = Own(number10);
}

void CSimulatedReader::ReplaceNextReply(const QByteArray& raw)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replacement = Own(raw);
    m_hasReplacement = true;
}

void CSimulatedReader::SetIdentityOverride(const QByteArray& identity)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_identityOverride = Own(identity);
}

void CSimulatedReader::SetCheckSpeed(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_checkSpeed = on;
}

// Queued with no delay, outside the reply ordering, so it may go out ahead of replies still
// waiting.
void CSimulatedReader::SendRaw(const QByteArray& raw)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Queue(Own(raw), 0);
}

// Carried out by the thread on its next pass, which then closes the master; the line cannot be
// reopened.
void CSimulatedReader::DropLine()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dropRequested = true;
    WakeLocked();
}

void CSimulatedReader::DropLineAt(const QByteArray& prefix)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dropAt = prefix;
}

// Counts frames from now; the frame that brings it to zero gets no reply and drops the line.
void CSimulatedReader::DropLineAfter(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dropAfter = count;
}

// A gap of 0 or more sends a second copy after every reply; a negative gap turns this off.
void CSimulatedReader::SetRepeatReplies(int gapMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_repeatGapMs = gapMs;
}

// Repeats the reply once, to the first body with this prefix.
void CSimulatedReader::RepeatReplyTo(const QByteArray& prefix, int gapMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_repeatOncePrefix = Own(prefix);
    m_repeatOnceGapMs = gapMs;
}

// --- log

QList<CSimulatedReader::Frame> CSimulatedReader::Log() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Deep copies are returned so the caller holds no data shared with the thread.
    QList<Frame> copy;
    copy.reserve(m_log.size());
    for (const Frame& frame : m_log)
        copy.append(Frame{frame.atMs, frame.baud, Own(frame.body)});
    return copy;
}

void CSimulatedReader::ClearLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
}

qint64 CSimulatedReader::BytesReceived() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytesReceived;
}

bool CSimulatedReader::WaitFor(const std::function<bool(const QList<Frame>&)>& condition, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition runs on the live log with the mutex held, and is checked again after each
    // received byte; false means it still failed at the timeout.
    return m_logChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return condition(m_log); });
}

// True once at least times logged frames start with the prefix, counting frames logged before the
// call.
bool CSimulatedReader::WaitHeard(const QByteArray& prefix, int timeoutMs, int times) const
{
    return WaitFor([&](const QList<Frame>& log) {
        return std::count_if(log.begin(), log.end(), [&](const Frame& f) { return f.body.startsWith(prefix); }) >= times;
    }, timeoutMs);
}

int CSimulatedReader::Count(const QByteArray& prefix) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int count = 0;
    for (const Frame& frame : m_log) {
        if (frame.body.startsWith(prefix))
            ++count;
    }
    return count;
}
