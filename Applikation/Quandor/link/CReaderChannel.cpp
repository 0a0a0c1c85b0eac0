#include "CReaderChannel.h"

#include "CReaderFrame.h"

#include <algorithm>

namespace {

// Longest single wait, so a caller that gives up is heard soon.
constexpr int kWaitSliceMs = 50;

CLineMatcher::Bounds BoundsOf(const CLinkTiming& timing)
{
    return CLineMatcher::Bounds{timing.lateReplyMs, timing.copyGapMs};
}

} // namespace

bool CReaderChannel::Open(const QString& devicePath, quint8 baudSelector)
{
    std::lock_guard<std::mutex> life(m_lifeMutex);
    if (m_shut)
        return false;
    // Under the line lock: an exchange never sees the port change under it.
    std::lock_guard<std::mutex> line(m_lineMutex);
    ++m_epoch;
    m_matcher = CLineMatcher(BoundsOf(m_timing));
    m_receiver.Reset();
    m_frameStartedAt = -1;
    m_openedAt = Clock::now();
    m_lastByteAt = 0;
    m_framedLine = false;
    m_lineKindKnown = false;
    m_unansweredSince = -1;
    m_secondUnansweredBy = -1;
    m_heard = false;
    m_lost = false;
    m_outOfStep = 0;
    m_vouched = 0;
    m_standing = 0;
    m_deliveries = 0;
    return m_port.OpenDevice(devicePath, baudSelector);
}

void CReaderChannel::Close()
{
    m_port.Close();
}

void CReaderChannel::Shutdown()
{
    std::lock_guard<std::mutex> life(m_lifeMutex);
    m_shut = true;
    m_port.Close();
}

void CReaderChannel::Arm()
{
    std::lock_guard<std::mutex> life(m_lifeMutex);
    m_shut = false;
}

void CReaderChannel::SetTiming(const CLinkTiming& timing)
{
    std::lock_guard<std::mutex> line(m_lineMutex);
    m_timing = timing;
    m_matcher = CLineMatcher(BoundsOf(timing));
}

CLinkTiming CReaderChannel::Timing() const
{
    std::lock_guard<std::mutex> line(m_lineMutex);
    return m_timing;
}

quint64 CReaderChannel::Epoch() const
{
    return m_epoch.load();
}

void CReaderChannel::BeginSession()
{
    std::lock_guard<std::mutex> line(m_lineMutex);
    m_matcher.BeginSession();
}

CReaderChannel::Ms CReaderChannel::NowLocked() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_openedAt).count();
}

int CReaderChannel::Wait(Ms from, Ms until, int cap)
{
    if (until == CLineMatcher::kNever)
        return cap;
    return int(std::clamp<Ms>(until - from, 0, cap));
}

void CReaderChannel::NoteOutcomeLocked(const CLineMatcher::Outcome& outcome)
{
    Q_UNUSED(outcome);
    m_outOfStep = m_matcher.OutOfStepCount();
    m_vouched = m_matcher.VouchedThrough();
    m_standing = m_matcher.Standing();
    m_deliveries = m_matcher.Deliveries();
}

void CReaderChannel::NoteSilenceLocked(Ms now)
{
    const Ms lostAfter = Ms(m_timing.linkLostReads) * m_timing.firstByteMs;
    // A reader may leave a command unanswered, and be late with the next
    // one's answer: silence alone shows nothing. It is lost once it has
    // left two commands in a row unanswered through their late windows
    // (the second's answer, or its copy, could still have come until
    // then), and no less than the lost-link time has passed. A line that
    // never spoke is being probed (the search), not lost.
    if (m_heard && m_secondUnansweredBy >= 0 && now >= m_secondUnansweredBy && now - m_unansweredSince >= lostAfter)
        m_lost = true;
    // Noise that keeps the line from falling quiet, as long again as a
    // silent line takes to count as lost, is no line either.
    if (m_matcher.InResync() && now - m_matcher.ResyncFirstQuiet() >= lostAfter)
        m_lost = true;
}

CLineMatcher::Outcome CReaderChannel::StepLocked(int waitMs, bool interruptible, std::vector<QByteArray>* reports,
                                                 bool* closed)
{
    unsigned char byte = 0;
    const CSerialPort::ReadResult result = m_port.ReadByte(byte, waitMs, interruptible && !m_receiver.Started());
    const Ms now = NowLocked();
    if (result == CSerialPort::ReadResult::Closed) {
        *closed = true;
        return CLineMatcher::Outcome();
    }
    // An unplugged device is a lost line for every model; a plain reader
    // that is merely quiet is not.
    if (result == CSerialPort::ReadResult::HungUp) {
        m_lost = true;
        *closed = true;
        return CLineMatcher::Outcome();
    }
    if (result == CSerialPort::ReadResult::Timeout) {
        // A frame that stalls longer than a reply byte may take is noise.
        if (m_receiver.Started() && now - m_lastByteAt >= m_timing.replyByteMs) {
            m_receiver.Reset();
            m_frameStartedAt = -1;
        }
        // After the tick: a line whose quiet time is over is in step again.
        const CLineMatcher::Outcome outcome = m_matcher.Tick(now, m_receiver.Started() ? m_frameStartedAt : -1);
        NoteOutcomeLocked(outcome);
        NoteSilenceLocked(now);
        return outcome;
    }
    m_unansweredSince = m_secondUnansweredBy = -1;
    m_heard = true;
    m_lastByteAt = now;
    ++m_bytes;
    if (byte == static_cast<unsigned char>(CReaderFrame::STX))
        m_frameStartedAt = now;
    if (m_receiver.Feed(byte) != CFrameReceiver::Step::Complete) {
        // Bytes outside a frame are garbage; time goes on all the same.
        if (m_receiver.Started())
            return CLineMatcher::Outcome();
        const CLineMatcher::Outcome outcome = m_matcher.Tick(now);
        NoteOutcomeLocked(outcome);
        return outcome;
    }
    const QByteArray body = m_receiver.Body();
    const Ms startedAt = m_frameStartedAt < 0 ? now : m_frameStartedAt;
    m_frameStartedAt = -1;
    if (CReaderFrame::IsPlainReport(body)) {
        // A plain reader's unasked report: never an answer.
        if (reports && reports->size() < size_t(kMaxReports))
            reports->push_back(body);
        return CLineMatcher::Outcome();
    }
    const CLineMatcher::Outcome outcome = m_matcher.Frame(body, startedAt, now);
    NoteOutcomeLocked(outcome);
    NoteSilenceLocked(now);
    return outcome;
}

CReaderChannel::Result CReaderChannel::Transact(const QByteArray& frame, int windowMs,
                                                const std::function<bool()>& giveUp,
                                                std::vector<QByteArray>* reports, quint64 epoch)
{
    std::lock_guard<std::mutex> line(m_lineMutex);
    if (!m_port.IsOpen() || (epoch != kAnyEpoch && epoch != m_epoch) || m_lost || frame.isEmpty())
        return Result();
    return TransactLocked(frame, windowMs, giveUp, reports);
}

CReaderChannel::Result CReaderChannel::TransactLocked(const QByteArray& frame, int windowMs,
                                                      const std::function<bool()>& giveUp,
                                                      std::vector<QByteArray>* reports)
{
    Result result;
    bool closed = false;
    bool barrierTried = false;
    const bool framed = CReaderFrame::FramedLetter(frame) != 0;
    // The opening's first command tells which kind of reader is on the
    // line; a frame of the other kind (a framed query the settings dialog
    // sends to a plain reader) is one that reader never answers.
    if (!m_lineKindKnown) {
        m_lineKindKnown = true;
        m_framedLine = framed;
    } else if (framed != m_framedLine) {
        return TellLocked(frame);
    }
    // What the line owes comes first: a frame goes out only when the
    // matcher can still tell its answer.
    for (;;) {
        const Ms now = NowLocked();
        const Ms gate = m_matcher.GateUntil(frame, now);
        if (gate <= now && !m_receiver.Started())
            break;
        if (giveUp && giveUp()) {
            result.kind = Result::NoAnswer;
            return result;
        }
        // One identity exchange settles what the gate waits for, sooner
        // than the late bound; when it gets no answer, the gate is waited
        // out.
        if (!barrierTried && !m_receiver.Started() && m_matcher.BarrierSettles(frame, now)) {
            barrierTried = true;
            const Result barrier = TransactLocked(
                CReaderFrame::Build('H', QByteArray(),
                                    CReaderFrame::FramedLetter(frame) ? CReaderFrame::FramedMode
                                                                      : CReaderFrame::PlainMode),
                m_timing.replyByteMs, giveUp, reports);
            if (barrier.kind == Result::OutOfStep || barrier.kind == Result::Closed) {
                result.kind = barrier.kind;
                return result;
            }
            continue;
        }
        const CLineMatcher::Outcome outcome =
            StepLocked(m_receiver.Started() ? m_timing.replyByteMs : Wait(now, gate, kWaitSliceMs), false, reports, &closed);
        if (outcome.verdict == CLineMatcher::Verdict::OutOfStep) {
            result.kind = Result::OutOfStep;
            return result;
        }
        if (closed || m_lost)
            return result;
    }
    const Ms sentAt = NowLocked();
    // Only a framed reader is known lost by its silence; a plain one
    // answers what it likes.
    if (framed) {
        if (m_unansweredSince < 0)
            m_unansweredSince = sentAt;
        else if (m_secondUnansweredBy < 0)
            m_secondUnansweredBy = sentAt + m_timing.lateReplyMs + m_timing.copyGapMs;
    }
    if (!m_port.Write(frame)) {
        // An open port that refuses the bytes has hung up: the line is
        // lost, whatever the model.
        if (m_port.IsOpen())
            m_lost = true;
        return result;
    }
    m_matcher.Sent(frame, NowLocked(), windowMs);
    for (;;) {
        const Ms now = NowLocked();
        const int wait = m_receiver.Started() ? m_timing.replyByteMs : Wait(now, m_matcher.NextWake(), kWaitSliceMs);
        const CLineMatcher::Outcome outcome = StepLocked(wait, false, reports, &closed);
        switch (outcome.verdict) {
        case CLineMatcher::Verdict::Delivered:
            result.kind = Result::Answer;
            result.body = outcome.body;
            result.corrupt = outcome.why == CLineMatcher::Why::Corrupt;
            result.ambiguous = outcome.ambiguous;
            result.barrier = outcome.barrier;
            result.delivery = outcome.delivery;
            return result;
        case CLineMatcher::Verdict::Failed:
            result.kind = Result::NoAnswer;
            return result;
        case CLineMatcher::Verdict::OutOfStep:
            result.kind = Result::OutOfStep;
            return result;
        default:
            break;
        }
        if (closed || m_lost) {
            m_matcher.Cancel(NowLocked());
            return result;
        }
        if (giveUp && giveUp() && !m_receiver.Started()) {
            const CLineMatcher::Outcome cancelled = m_matcher.Cancel(NowLocked());
            NoteOutcomeLocked(cancelled);
            result.kind = Result::NoAnswer;
            return result;
        }
    }
}

CReaderChannel::Result CReaderChannel::TellLocked(const QByteArray& frame)
{
    Result result;
    result.kind = Result::NoAnswer;
    // Not into a frame under way; nothing waits for it, nothing is owed,
    // and no silence counts from it.
    bool closed = false;
    while (m_receiver.Started() && !closed)
        StepLocked(m_timing.replyByteMs, false, nullptr, &closed);
    if (closed || !m_port.Write(frame)) {
        if (m_port.IsOpen() && !closed)
            m_lost = true;
        result.kind = Result::Closed;
        return result;
    }
    m_matcher.SentUnanswered(frame, NowLocked());
    return result;
}

QByteArray CReaderChannel::Exchange(const QByteArray& frame, quint64 epoch, bool* corrupt)
{
    int window = 0;
    {
        std::lock_guard<std::mutex> line(m_lineMutex);
        window = m_timing.replyByteMs;
    }
    const Result result = Transact(frame, window, nullptr, nullptr, epoch);
    if (corrupt)
        *corrupt = result.kind == Result::Answer && result.corrupt;
    return result.kind == Result::Answer ? result.body : QByteArray();
}

void CReaderChannel::Listen(int ms, std::vector<QByteArray>* reports)
{
    std::lock_guard<std::mutex> line(m_lineMutex);
    if (!m_port.IsOpen())
        return;
    const Ms until = NowLocked() + ms;
    bool closed = false;
    for (;;) {
        const Ms now = NowLocked();
        if (now >= until && !m_receiver.Started())
            return;
        const int wait = m_receiver.Started() ? m_timing.replyByteMs
                                              : Wait(now, std::min(until, m_matcher.NextWake()), ms);
        const bool idle = !m_receiver.Started();
        const quint64 bytes = m_bytes;
        StepLocked(wait, true, reports, &closed);
        if (closed)
            return;
        // Called back early: the owner has other work.
        if (idle && m_bytes == bytes && NowLocked() < now + wait)
            return;
    }
}

bool CReaderChannel::Barrier(const std::function<bool()>& giveUp, std::vector<QByteArray>* reports)
{
    std::lock_guard<std::mutex> line(m_lineMutex);
    return BarrierLocked(giveUp, reports);
}

bool CReaderChannel::Prove(const std::function<bool()>& giveUp, std::vector<QByteArray>* reports)
{
    std::lock_guard<std::mutex> line(m_lineMutex);
    const quint64 before = m_matcher.OutOfStepCount();
    if (BarrierLocked(giveUp, reports))
        return true;
    // No answer to the barrier: only the quiet line proves it now.
    if (m_matcher.OutOfStepCount() != before || (giveUp && giveUp()))
        return false;
    return SettleLocked(giveUp, reports);
}

void CReaderChannel::LearnHabit(const std::function<bool()>& giveUp)
{
    std::lock_guard<std::mutex> line(m_lineMutex);
    if (m_matcher.BarrierWouldLearn())
        BarrierLocked(giveUp, nullptr);
}

bool CReaderChannel::BarrierLocked(const std::function<bool()>& giveUp, std::vector<QByteArray>* reports)
{
    if (!m_port.IsOpen() || m_lost)
        return false;
    const quint64 before = m_matcher.OutOfStepCount();
    const Result result = TransactLocked(
        CReaderFrame::Build('H', QByteArray(), m_framedLine ? CReaderFrame::FramedMode : CReaderFrame::PlainMode),
        m_timing.replyByteMs, giveUp, reports);
    return result.kind == Result::Answer && result.barrier && m_matcher.OutOfStepCount() == before;
}

bool CReaderChannel::SettleLocked(const std::function<bool()>& giveUp, std::vector<QByteArray>* reports)
{
    const quint64 before = m_matcher.OutOfStepCount();
    bool closed = false;
    for (;;) {
        if (!m_port.IsOpen() || m_lost)
            return false;
        const Ms now = NowLocked();
        m_matcher.Tick(now);
        NoteOutcomeLocked(CLineMatcher::Outcome());
        if (m_matcher.OutOfStepCount() != before)
            return false;
        const Ms settled = m_matcher.SettledAt();
        if (now >= settled && !m_receiver.Started() && !m_matcher.InResync())
            return true;
        if (giveUp && giveUp())
            return false;
        StepLocked(m_receiver.Started() ? m_timing.replyByteMs
                                        : Wait(now, std::min(settled, m_matcher.NextWake()), kWaitSliceMs),
                   false, reports, &closed);
        if (closed)
            return false;
    }
}

void CReaderChannel::Purge()
{
    std::lock_guard<std::mutex> line(m_lineMutex);
    bool closed = false;
    for (int i = 0; i < 4096 && m_port.IsOpen(); ++i) {
        const quint64 before = m_bytes;
        StepLocked(0, false, nullptr, &closed);
        if (closed || m_bytes == before)
            return;
    }
}
