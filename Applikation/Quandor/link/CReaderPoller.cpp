/*
 * Runs the single thread that owns an online reader's port, together with the calls other threads
 * use to reach it. Loop() picks one thing per pass: an unasked tag to hand out, a step of the
 * lease, a queued command, a poll of a framed reader, or a listen. Every other method talks to the
 * loop only through state under m_mutex and the m_changed condition variable. Callers push shared
 * Request objects and wait until the loop marks them Done or Abandoned, or until m_generation
 * changes; m_channel.Interrupt() cuts short the loop's current listen so it sees new work. The
 * order is Prepare(), Begin(), Loop() on the owner thread, and Stop() to end the loop and every
 * wait.
 */
#include "CReaderPoller.h"

#include "CLinkStatus.h"
#include "CReaderChannel.h"
#include "CReaderFrame.h"
#include "CReaderLinkObserver.h"

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

// The poll frame is built once, on first use, as a function-local static, and reused for every
// poll.
const QByteArray& PollFrame()
{
    static const QByteArray frame = CReaderFrame::Build('C', "T", CReaderFrame::FramedMode);
    return frame;
}

} // namespace

CReaderPoller::CReaderPoller(CReaderChannel& channel, CLinkStatus& status)
    : m_channel(channel)
    , m_status(status)
{
}

void CReaderPoller::SetTiming(const CLinkTiming& timing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timing = timing;
}

void CReaderPoller::Prepare()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_generation, m_nextTicket, m_paramDialogOpen and m_masterLearn are left as they are.
    // Tickets therefore keep rising across connections, and an old ticket never matches a new
    // lease.
    m_stop = false;
    m_running = false;
    m_parked = false;
    m_queue.clear();
    m_lease = 0;
    m_sessionTicket = 0;
    m_learnReports.clear();
    m_tags.clear();
    m_tagAwaiting = 0;
}

void CReaderPoller::Stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    // Bumping the generation wakes every Submit, BeginLease, SubmitDirect and WaitMasterReport and
    // makes it return. Clearing the queue keeps commands of this connection from going out later.
    ++m_generation;
    m_queue.clear();
    m_lease = 0;
    m_learnReports.clear();
    m_tags.clear();
    m_tagAwaiting = 0;
    m_changed.notify_all();
}

bool CReaderPoller::Begin()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // After Stop() the loop is not entered, and callers keep seeing no reader.
    if (m_stop)
        return false;
    m_running = true;
    m_changed.notify_all();
    return true;
}

bool CReaderPoller::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running && !m_stop;
}

void CReaderPoller::Loop(int readerType, CReaderLinkObserver* observer, quint64 connection)
{
    // Whether the reader is framed is fixed for the whole loop. It decides polling and how answers
    // are judged.
    const bool framed = CLinkStatus::IsFramed(readerType);
    CLinkTiming timing;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        timing = m_timing;
        // The reader settles before the first poll; a caller that takes the
        // link or queues a command meanwhile need not wait for it.
        m_changed.wait_for(lock, std::chrono::milliseconds(timing.pollSpacingMs),
                           [this] { return m_stop || m_lease != 0 || !m_queue.empty(); });
    }
    // With nextPoll set to now, the first pass after settling polls at once.
    Clock::time_point nextPoll = Clock::now();
    bool lostReported = false;
    std::vector<QByteArray> reports;
    // This is the abort test handed to the poll's transaction, so Stop() cuts a poll short.
    const auto stopped = [this] {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stop;
    };
    for (;;) {
        std::shared_ptr<Request> job;
        bool poll = false;
        bool beginSession = false;
        quint64 tagTicket = 0;
        QString tag;
        int listenMs = timing.listenMs;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_stop)
                break;
            const Clock::time_point now = Clock::now();
            // Only one tag is out at a time. m_tagAwaiting holds its ticket until TagHandled()
            // clears it. Tag tickets come from the same counter as leases, so the two never
            // collide.
            if (m_tagAwaiting == 0 && !m_tags.empty()) {
                // Unasked tags go out one at a time, before anything else.
                m_tagAwaiting = tagTicket = ++m_nextTicket;
                tag = QString::fromLatin1(m_tags.front());
                m_tags.pop_front();
            } else if (m_lease != 0) {
                // Commands queued before the lease was asked for go first.
                auto queued = std::find_if(m_queue.begin(), m_queue.end(), [](const auto& r) {
                    return r->kind == Request::Queued && r->state == Request::Waiting;
                });
                // Until the session is begun, waiting queued commands run first. After that they
                // stay in the queue until the lease ends.
                if (m_sessionTicket != m_lease && queued != m_queue.end()) {
                    job = *queued;
                    m_queue.erase(queued);
                    job->state = Request::Running;
                } else if (m_sessionTicket != m_lease) {
                    // The session is begun on the next step, outside the lock, because it touches
                    // the channel.
                    beginSession = true;
                } else {
                    // Only Waiting requests carrying this lease's ticket are served, which means
                    // the holder's direct and prove requests.
                    auto it = std::find_if(m_queue.begin(), m_queue.end(), [&](const auto& r) {
                        return r->ticket == m_lease && r->state == Request::Waiting;
                    });
                    if (it != m_queue.end()) {
                        job = *it;
                        m_queue.erase(it);
                        job->state = Request::Running;
                    } else if (!m_parked) {
                        m_parked = true;
                        m_changed.notify_all();
                    }
                }
            } else {
                // Without a lease the queue is drained from the front. Anything that is not a
                // Waiting queued command, such as a leftover direct request of an ended lease, is
                // dropped.
                m_parked = false;
                while (!m_queue.empty() && !job) {
                    std::shared_ptr<Request> next = m_queue.front();
                    m_queue.pop_front();
                    if (next->kind == Request::Queued && next->state == Request::Waiting) {
                        job = next;
                        job->state = Request::Running;
                    }
                }
                // A poll goes out only for a framed reader, with no job, no open parameter dialog
                // and no tag awaiting. Otherwise the listen lasts until the next poll is due, at
                // least 1 ms; for example, 300 ms left gives listenMs 300.
                if (!job && framed && !m_paramDialogOpen && m_tagAwaiting == 0) {
                    if (now >= nextPoll)
                        poll = true;
                    else
                        listenMs = int(std::max<qint64>(
                            1, std::chrono::duration_cast<std::chrono::milliseconds>(nextPoll - now).count()));
                }
            }
        }
        if (tagTicket) {
            // A tag counts as master when it equals the master transponder that the search stored
            // in the status.
            const bool isMaster = tag == m_status.Read().masterTransponder;
            if (observer)
                observer->TagRead(tagTicket, tag, isMaster);
            else
                TagHandled(tagTicket);
            // A pass that hands out a tag skips reporting, the lost check and listening.
            continue;
        }
        if (beginSession) {
            // The transfer's own deliveries are judged from here on.
            m_channel.BeginSession();
            std::lock_guard<std::mutex> lock(m_mutex);
            // This out-of-step count is the baseline that Prove results and LeaseOutOfStep()
            // compare against.
            m_sessionTicket = m_lease;
            m_sessionOutOfStep = m_channel.OutOfStepCount();
            continue;
        }
        if (job) {
            Run(*job, framed);
        } else if (poll) {
            const CReaderChannel::Result result =
                m_channel.Transact(PollFrame(), timing.replyByteMs, stopped, &reports);
            // Only a whole, uncorrupted, 16-byte poll answer without "NOTAG" yields a tag. Its
            // number is the 10 bytes starting at offset 4.
            if (result.kind == CReaderChannel::Result::Answer && !result.corrupt && !result.body.contains("NOTAG")
                && result.body.size() == 16) {
                std::lock_guard<std::mutex> lock(m_mutex);
                QueueTag(result.body.mid(4, 10));
            }
            // Spacing is counted from the end of the poll's transaction, not from its start.
            nextPoll = Clock::now() + std::chrono::milliseconds(timing.pollSpacingMs);
        } else {
            m_channel.Listen(listenMs, &reports);
        }
        // Unasked frames collected by any branch of this pass are routed here.
        Route(reports);
        bool dialogOpen = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            dialogOpen = m_paramDialogOpen;
        }
        // A plain reader is never lost by silence alone (the channel says
        // so only of framed ones), but by noise or a hang-up like any.
        if (!lostReported && !dialogOpen && m_channel.IsLost()) {
            lostReported = true;
            if (observer)
                observer->LinkLost(connection);
        }
        if (!m_channel.IsOpen() || m_channel.IsLost()) {
            // A port that is gone or hung up: wait for Stop() rather than spin.
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stop; });
        }
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    // Clearing m_running wakes callers whose wait predicates test it.
    m_running = false;
    m_parked = false;
    m_changed.notify_all();
}

void CReaderPoller::Run(Request& request, bool framed)
{
    std::vector<QByteArray> reports;
    CLinkTiming timing;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        timing = m_timing;
    }
    // Queued commands carry ticket 0, so only direct ones give up when the lease moves. A queued
    // one gives up when Submit marks it Abandoned after its deadline.
    const quint64 ticket = request.ticket;
    const auto giveUp = [&] {
        if (request.cancel && request.cancel->load())
            return true;
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stop || request.state == Request::Abandoned || (ticket != 0 && m_lease != ticket);
    };
    QByteArray reply;
    quint64 delivery = 0;
    bool settled = false;
    bool answered = true;
    switch (request.kind) {
    case Request::Queued: {
        // The window is what remains of the caller's deadline, at least 1 ms. A deadline already 5
        // ms past still gets a 1 ms window.
        const qint64 left =
            std::chrono::duration_cast<std::chrono::milliseconds>(request.deadline - Clock::now()).count();
        const CReaderChannel::Result result =
            m_channel.Transact(request.frame, int(std::max<qint64>(1, left)), giveUp, &reports);
        if (result.kind == CReaderChannel::Result::Answer) {
            reply = result.body;
            // A corrupt framed answer is handed over as the literal "CRC_ERROR", not as its body.
            if (framed && result.corrupt)
                reply = "CRC_ERROR";
            // "No tag" is never handed over: its caller waits out its time.
            if (framed && result.body.contains("NOTAG"))
                answered = false;
            // Its caller acts on the answer at once: one the line cannot
            // vouch for is proven by a barrier first, else it is a failed
            // try, as a reply of the wrong form would be. Not the teach
            // command's: an identity query would reach a reader that is
            // learning its master, and the master's report that follows is
            // the reader's own proof that it took the command.
            const bool teach = !framed && CReaderFrame::PlainLetter(request.frame) == 'M';
            // A failed barrier clears the reply, so the caller receives an empty answer marked
            // Done.
            if (answered && result.ambiguous && !result.corrupt && !teach && !m_channel.Barrier(giveUp, &reports))
                reply.clear();
        }
        break;
    }
    case Request::Direct: {
        // A window of 0 means the default reply window from the timing.
        const int window = request.windowMs > 0 ? request.windowMs : timing.replyByteMs;
        const CReaderChannel::Result result = m_channel.Transact(request.frame, window, giveUp, &reports);
        if (result.kind == CReaderChannel::Result::Answer) {
            reply = result.body;
            delivery = result.delivery;
        }
        break;
    }
    // Prove sends no frame of its own. Its outcome also requires that no out-of-step has occurred
    // since the session began, which is checked under the lock below.
    case Request::Prove:
        settled = m_channel.Prove(giveUp, &reports);
        break;
    }
    Route(reports);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (request.kind == Request::Prove)
        settled = settled && m_channel.OutOfStepCount() == m_sessionOutOfStep;
    // If the caller already abandoned the request, the result is dropped. An unanswered "NOTAG"
    // marks it Abandoned, which does not wake Submit, so Submit waits until its deadline.
    if (request.state == Request::Running && answered) {
        request.reply = reply;
        request.delivery = delivery;
        request.settled = settled;
        request.state = Request::Done;
    } else if (request.state == Request::Running) {
        request.state = Request::Abandoned; // its caller waits out its own time
    }
    m_changed.notify_all();
}

void CReaderPoller::Route(std::vector<QByteArray>& reports)
{
    // An empty batch returns without taking the lock.
    if (reports.empty())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const QByteArray& report : reports) {
        // The new master while the Wren learns one, else a presented tag.
        if (m_masterLearn) {
            if (m_learnReports.size() < size_t(kMaxPendingTags))
                m_learnReports.push_back(report);
        } else {
            QueueTag(report.mid(1, 10));
        }
    }
    // Clearing the batch lets the caller reuse the vector on the next pass.
    reports.clear();
    m_changed.notify_all();
}

// This must be called with m_mutex held, as Route and the poll branch do. Tags beyond 32 pending
// are dropped.
void CReaderPoller::QueueTag(const QByteArray& number)
{
    if (m_tags.size() < size_t(kMaxPendingTags))
        m_tags.push_back(number);
}

QByteArray CReaderPoller::Submit(const QByteArray& frame, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // No reader running, a stop or an empty frame gives an empty reply without queuing anything.
    if (!m_running || m_stop || frame.isEmpty())
        return QByteArray();
    const quint64 generation = m_generation;
    auto request = std::make_shared<Request>();
    request->frame = frame;
    request->deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    m_queue.push_back(request);
    m_changed.notify_all();
    // Interrupt ends the loop's current listen so the loop takes the request promptly.
    m_channel.Interrupt();
    // The wait ends on Done, a Stop(), the loop's end, or the caller's deadline, which is also the
    // transaction window Run uses.
    m_changed.wait_until(lock, request->deadline,
                         [&] { return request->state == Request::Done || m_generation != generation || !m_running; });
    if (request->state == Request::Done)
        return request->reply;
    // A request that is already Running stays with the loop. Marking it Abandoned makes Run's
    // giveUp end it and discard its result.
    if (request->state == Request::Waiting) {
        // Never sent: it leaves the queue, so it cannot go out late.
        m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), request), m_queue.end());
    }
    request->state = Request::Abandoned;
    return QByteArray();
}

CReaderPoller::LeaseAnswer CReaderPoller::BeginLease(quint64& ticket)
{
    ticket = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_running || m_stop)
        return LeaseAnswer::NoReader;
    // Only one lease can exist. A second caller gets TransferRunning without waiting.
    if (m_lease != 0)
        return LeaseAnswer::TransferRunning;
    const quint64 generation = m_generation;
    // The pre-increment means a granted ticket is never 0, which callers use to mean no lease.
    const quint64 own = ++m_nextTicket;
    m_lease = own;
    m_parked = false;
    m_changed.notify_all();
    m_channel.Interrupt();
    // There is no timeout. The wait lasts until the loop has run earlier queued commands, begun
    // the session and parked, or until Stop(), the loop's end, or an EndLease on another thread.
    m_changed.wait(lock, [&] {
        return (m_parked && m_sessionTicket == own) || !m_running || m_generation != generation || m_lease != own;
    });
    // A lease lost while waiting answers NoReader and leaves the ticket at 0.
    if (m_generation != generation || !m_running || m_lease != own)
        return LeaseAnswer::NoReader;
    ticket = own;
    return LeaseAnswer::Granted;
}

void CReaderPoller::EndLease(quint64 ticket)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A zero or stale ticket is ignored, so a second release of the same lease does nothing.
    if (ticket != 0 && m_lease == ticket) {
        m_lease = 0;
        m_changed.notify_all();
        // Interrupt wakes the parked loop so polling and queued commands resume.
        m_channel.Interrupt();
    }
}

bool CReaderPoller::IsLeased() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lease != 0;
}

CReaderPoller::DirectReply CReaderPoller::SubmitDirect(quint64 ticket, const QByteArray& frame, int windowMs,
                                                       const std::atomic<bool>* cancel)
{
    DirectReply answer;
    std::unique_lock<std::mutex> lock(m_mutex);
    // A ticket that is not the current lease gives an empty body with delivery 0.
    if (ticket == 0 || ticket != m_lease || m_stop || !m_running || frame.isEmpty())
        return answer;
    const quint64 generation = m_generation;
    auto request = std::make_shared<Request>();
    // The literal frame "prove" selects a Prove request rather than a frame to send.
    request->kind = frame == "prove" ? Request::Prove : Request::Direct;
    request->frame = frame;
    request->ticket = ticket;
    request->windowMs = windowMs;
    request->cancel = cancel;
    m_queue.push_back(request);
    m_changed.notify_all();
    m_channel.Interrupt();
    // The owner bounds the command's time; it gives up at once when the
    // lease goes.
    m_changed.wait(lock, [&] {
        // Once running, a command is waited out even after the lease ends, because giveUp stops
        // it. Only one not yet started is dropped at once.
        return request->state == Request::Done || m_generation != generation || !m_running
            || (m_lease != ticket && request->state != Request::Running);
    });
    if (request->state == Request::Waiting)
        m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), request), m_queue.end());
    if (request->state != Request::Done)
        return answer;
    answer.body = request->reply;
    answer.delivery = request->delivery;
    // For Prove, delivery carries the settled flag as 1 or 0, and ProveLease reads it back.
    if (request->kind == Request::Prove)
        answer.delivery = request->settled ? 1 : 0;
    return answer;
}

bool CReaderPoller::ProveLease(quint64 ticket, const std::atomic<bool>* cancel)
{
    // Any failure, whether a lost lease, a stop or a cancel, leaves delivery 0 and so gives false.
    return SubmitDirect(ticket, QByteArrayLiteral("prove"), 0, cancel).delivery == 1;
}

bool CReaderPoller::LeaseOutOfStep(quint64 ticket, quint64* vouched) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the lease whose session began can be out of step. *vouched is filled either way.
    const bool outOfStep =
        ticket != 0 && ticket == m_sessionTicket && m_channel.OutOfStepCount() != m_sessionOutOfStep;
    if (vouched)
        *vouched = outOfStep ? m_channel.VouchedThrough() : m_channel.Standing();
    return outOfStep;
}

void CReaderPoller::TagHandled(quint64 ticket)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the ticket of the tag now awaiting releases the next one, so a late or repeated call
    // does nothing.
    if (ticket != 0 && ticket == m_tagAwaiting) {
        m_tagAwaiting = 0;
        m_changed.notify_all();
        m_channel.Interrupt();
    }
}

void CReaderPoller::SetMasterLearn(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_masterLearn = on;
    // Clearing on both switches keeps reports of an earlier learn from being returned.
    m_learnReports.clear();
    m_changed.notify_all();
}

QByteArray CReaderPoller::WaitMasterReport(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const quint64 generation = m_generation;
    // The wait ends on a report, a Stop(), the loop's end or the timeout, and returns the oldest
    // report or an empty array.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return !m_learnReports.empty() || m_generation != generation || !m_running;
    });
    if (m_learnReports.empty())
        return QByteArray();
    const QByteArray report = m_learnReports.front();
    m_learnReports.pop_front();
    return report;
}

void CReaderPoller::SetParamDialogOpen(bool open)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // While the dialog is open the loop neither polls nor reports a lost link. Interrupt makes a
    // listen in progress re-evaluate this.
    m_paramDialogOpen = open;
    m_changed.notify_all();
    m_channel.Interrupt();
}
