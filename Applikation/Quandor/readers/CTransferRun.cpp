/*
 * Runs one reader transfer at a time, with its body on a std::thread. Start() stores the body and
 * launches RunWorker, which takes the link's lease, runs work (or leaseRefused), keeps the result
 * and flags, and posts a kWorkerDone event to this object through the mailbox. On the UI thread,
 * event() passes that to OnWorkerDone, which runs EndDuties and then sends the owner its end
 * message. Stop() runs the same EndDuties but then calls teardown and shows the closing notice
 * instead. s_active marks the one running run program-wide, and the shared m_stop flag ends every
 * wait of the worker.
 */
#include "CTransferRun.h"

#include "CDataProgressDlg.h"
#include "CAppContext.h"
#include "CDialogRunner.h"
#include "CShowMessage.h"
#include "CThreadMailbox.h"
#include "CUiMessage.h"
#include "CReaderFrame.h"
#include "CReaderLink.h"

#include "CDBException.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>

#include "CWindowMessage.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <system_error>

namespace {

// The worker's end, posted by the run to itself so that the end duties run
// from the event loop and never inside the mailbox's delivery.
const QEvent::Type kWorkerDone = static_cast<QEvent::Type>(QEvent::registerEventType());

// Centres on the main window's frame, or on the primary screen's available area when there is
// none; with neither, the rect is invalid and the window stays where it is.
void centreOnMainWindow(QWidget* window, CAppContext* context)
{
    QWidget* anchor = context ? context->MainWindow() : nullptr;
    const QRect area = anchor ? anchor->frameGeometry()
                              : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                  : QRect());
    if (area.isValid())
        window->move(area.center() - window->rect().center());
}

} // namespace

CTransferRun* CTransferRun::s_active = nullptr;

// m_timing is a const copy, so later changes to the link's timing never reach this run.
CTransferRun::CTransferRun(CReaderLink& link, CAppContext* context, QObject* owner)
    : m_link(link)
    , m_context(context)
    , m_timing(link.Timing())
    , m_owner(owner)
    , m_mailbox(new CThreadMailbox(this))
{
}

// Stop() joins the worker first, so no member is destroyed under it; the window is destroyed here
// too when OpenProgress ran but Start never did.
CTransferRun::~CTransferRun()
{
    Stop();
    if (m_progress)
        m_progress->DestroyWindow();
}

CTransferRun* CTransferRun::Active()
{
    return s_active;
}

void CTransferRun::StopActive(Tell tell)
{
    if (s_active)
        s_active->Stop(tell);
}

void CTransferRun::OpenProgress(CLanguageHandler* language, int upper, const QString& text)
{
    if (m_progress)
        m_progress->DestroyWindow();
    // Owned by the main window, so clicking that never hides it.
    auto* progress = new CDataProgressDlg(language, m_context ? m_context->MainWindow() : nullptr);
    // The bar is clamped to at least 0..1: upper 0 gives 0..1.
    progress->SetRange(0, std::max(1, upper));
    progress->SetPos(0);
    progress->SetText(text);
    centreOnMainWindow(progress, m_context);
    progress->show();
    m_progress = progress;
}

CDataProgressDlg* CTransferRun::Progress() const
{
    return m_progress.data();
}

bool CTransferRun::Start(Body body)
{
    // Refuses a second Start on the same object (Running or Ended), any run while another is
    // active, and an empty body; the window is destroyed so nothing is left behind.
    if (m_state != State::Idle || s_active || !body.work) {
        if (m_progress)
            m_progress->DestroyWindow();
        return false;
    }
    m_body = std::move(body);
    m_stop = false;
    // Fixed before the thread exists, so the worker reads a plain pointer and never the QPointer.
    m_workerProgress = m_progress.data();
    try {
        m_thread = std::thread([this] { RunWorker(); });
    } catch (const std::system_error&) {
        // When the thread cannot be made, the state stays Idle and s_active stays untouched.
        if (m_progress)
            m_progress->DestroyWindow();
        return false;
    }
    m_state = State::Running;
    s_active = this;
    // m_cursor records that the cursor was begun, so EndDuties ends it exactly once.
    if (m_body.waitCursor) {
        if (m_context) {
            m_context->BeginWaitCursor();
            m_cursor = true;
        }
    }
    return true;
}

void CTransferRun::RunWorker()
{
    int flags = EndNormal;
    qint64 result = 0;
    try {
        m_lease = m_link.TakeLink();
        m_leaseHeld = m_lease.IsGranted();
        if (!m_lease.IsGranted()) {
            // With the lease refused and no leaseRefused, the end is EndBeforeStart with result 0.
            if (m_body.leaseRefused)
                result = m_body.leaseRefused(*this, &flags);
            else
                flags = EndBeforeStart;
        } else if (!IsStopping()) {
            result = m_body.work(*this, &flags);
        }
    } catch (const CDBException& e) {
        // A failing body still ends normally, with result 0; Box shows nothing once the run is
        // stopping.
        Box(e.m_strError, QMessageBox::Warning);
    } catch (const std::exception& e) {
        Box(QString::fromLocal8Bit(e.what()), QMessageBox::Critical);
    }
    // The UI thread reads these only after the join in EndDuties.
    m_result = result;
    m_endFlags = flags;
    // Whatever the UI does with it, the worker is done after this.
    m_mailbox->Post([this] { QCoreApplication::postEvent(this, new QEvent(kWorkerDone)); });
}

bool CTransferRun::event(QEvent* event)
{
    if (event->type() == kWorkerDone) {
        OnWorkerDone();
        return true;
    }
    return QObject::event(event);
}

void CTransferRun::EndDuties()
{
    {
        // The flag is set under the pause mutex so that a Pause about to wait cannot miss the
        // notify.
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_stop = true;
    }
    m_pauseWake.notify_all();
    // The window is destroyed and the lease released only after the join, because the worker may
    // use both until it returns.
    if (m_thread.joinable())
        m_thread.join();
    m_workerProgress = nullptr;
    if (m_progress)
        m_progress->DestroyWindow();
    if (m_lease.IsGranted())
        m_link.ReleaseLink(m_lease);
    m_lease = CLinkLease(CLinkLease::NoReader);
    m_leaseHeld = false;
    if (m_cursor) {
        m_cursor = false;
        if (m_context)
            m_context->EndWaitCursor();
    }
    // Ended, not Idle: a run object is used once.
    m_state = State::Ended;
    if (s_active == this)
        s_active = nullptr;
}

void CTransferRun::OnWorkerDone()
{
    // After a Stop the state is already Ended, so a late kWorkerDone sends no end message.
    if (m_state != State::Running)
        return;
    EndDuties();
    // Copies taken first: the owner's handler may delete this object.
    QPointer<QObject> owner = m_owner;
    const int message = m_body.endMessage;
    const qint64 result = m_result;
    const int flags = m_endFlags;
    // The owner may start the next run, and so replace this object, from
    // its handler: nothing of this object is touched after it.
    if (owner && message) {
        CWindowMessage end(message, static_cast<qintptr>(result), flags);
        QCoreApplication::sendEvent(owner, &end);
    }
}

void CTransferRun::Stop(Tell tell)
{
    if (m_state != State::Running)
        return;
    EndDuties();
    // Teardown runs after the lease is released and the worker joined, so it can re-read the data
    // without racing the worker.
    if (m_body.teardown)
        m_body.teardown();
    if (m_body.closing)
        ShowClosing(m_body.closing(), m_context ? m_context->MainWindow() : nullptr, tell);
}

void CTransferRun::ShowClosing(const Closing& closing, QWidget* mainWindow, Tell tell)
{
    // Tell::Never or an empty text shows nothing.
    if (closing.text.isEmpty() || tell == Tell::Never)
        return;
    const QPointer<QWidget> anchor = mainWindow;
    const auto show = [closing, anchor] {
        CShowMessage notice(closing.text, anchor, closing.failure ? CShowMessage::Error : CShowMessage::Done);
        CDialogRunner::DoModal(notice);
    };
    if (tell == Tell::Now) {
        show();
        return;
    }
    // The owner that stops the run may be half destroyed, and the view
    // that replaces it not built yet: the notice waits for both. It goes
    // with the main window that shows it.
    QObject* context = mainWindow ? static_cast<QObject*>(mainWindow) : QCoreApplication::instance();
    // With the main window as context, the queued notice is dropped if that window is destroyed
    // before the event loop runs.
    QTimer::singleShot(0, context, show);
}

QString CTransferRun::SendFramed(char letter, const QString& data, quint64* delivery)
{
    return Send(letter, data, CReaderFrame::FramedMode, delivery, 0);
}

QString CTransferRun::SendPlain(char letter, const QString& data, quint64* delivery)
{
    // Framed commands get window 0; plain ones wait as long as a queued command's reply.
    return Send(letter, data, CReaderFrame::PlainMode, delivery, m_timing.queuedReplyMs);
}

QString CTransferRun::Send(char letter, const QString& data, quint8 mode, quint64* delivery, int windowMs)
{
    if (delivery)
        *delivery = 0;
    if (IsStopping())
        return QString();
    // A new command voids an earlier proof.
    m_proven = false;
    return m_link.SendCommand(m_lease, letter, data, mode, delivery, windowMs, &m_stop);
}

bool CTransferRun::OutOfStep(quint64* vouchedThrough) const
{
    // Once the line is proven after the run's last command, a frame that
    // comes after the proof is the next command's business, not this run's.
    if (m_proven) {
        if (vouchedThrough)
            *vouchedThrough = std::numeric_limits<quint64>::max();
        return false;
    }
    return m_link.OutOfStep(m_lease, vouchedThrough);
}

bool CTransferRun::Prove()
{
    // The proof's own verdict holds whether the run stayed in step up to it.
    m_proven = !IsStopping() && m_link.Prove(m_lease, &m_stop);
    return m_proven;
}

quint64 CTransferRun::Standing(bool* outOfStep)
{
    // Short-circuits: once out of step, stopping or lost, Prove is not tried. Proven: *outOfStep
    // is false, and the result is max (all replies stand). Already out of step: *outOfStep is
    // true, and the result is the link's vouched number.
    const bool settled = !OutOfStep() && !IsStopping() && !LineLost() && Prove();
    quint64 vouched = 0;
    *outOfStep = OutOfStep(&vouched);
    return settled ? std::numeric_limits<quint64>::max() : vouched;
}

bool CTransferRun::LineLost() const
{
    return m_link.IsLineLost();
}

QMessageBox::StandardButton CTransferRun::Box(const QString& text, QMessageBox::Icon icon)
{
    if (IsStopping())
        return QMessageBox::NoButton;
    // The stop flag lets the hand-over close the box on a stop, so a join never waits for an
    // answer.
    return CUiMessage::Show(text, icon, QMessageBox::Ok, &m_stop);
}

void CTransferRun::FailureBox(const QString& text)
{
    if (!LineLost())
        Box(text, QMessageBox::Critical);
}

void CTransferRun::ProgressRange(int upper)
{
    // Null when no window was opened or after EndDuties; the call is then skipped.
    if (CDataProgressDlg* progress = m_workerProgress)
        progress->SetRange(0, std::max(1, upper));
}

void CTransferRun::ProgressPos(int position)
{
    if (CDataProgressDlg* progress = m_workerProgress)
        progress->SetPos(position);
}

void CTransferRun::ProgressText(const QString& text)
{
    if (CDataProgressDlg* progress = m_workerProgress)
        progress->SetText(text);
}

bool CTransferRun::Pause(int ms)
{
    std::unique_lock<std::mutex> lock(m_pauseMutex);
    // The predicate ends the wait on m_stop; true only when the full ms passed without a stop.
    return !m_pauseWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}
