/*
 * Shows a progress dialog without its bar in the middle of the screen, and keeps the windows
 * painting through CUiPump while a long command runs. Run moves work that cannot pump onto a
 * worker thread and pumps between timed waits until the worker sets its flag.
 */
#include "CBusyWindow.h"

#include "CDataProgressDlg.h"

#include <QApplication>
#include <QProgressBar>
#include <QScreen>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

CBusyWindow::CBusyWindow(CLanguageHandler* language, const QString& text)
    : m_dialog(new CDataProgressDlg(language))
{
    m_dialog->GetProgressCtrl()->hide();
    m_dialog->SetText(text);
    // Centred on the primary screen's free area; with no screen the dialog keeps its default
    // position.
    if (QScreen* screen = QApplication::primaryScreen())
        m_dialog->move(screen->availableGeometry().center() - m_dialog->rect().center());
    m_dialog->show();
    // What was on the screen before (an answered question) goes at once.
    m_pump.PumpNow();
}

CBusyWindow::~CBusyWindow()
{
    // m_dialog is a QPointer, so it is null if the dialog was already deleted elsewhere.
    if (m_dialog)
        m_dialog->DestroyWindow();
}

void CBusyWindow::Hide()
{
    if (m_dialog)
        m_dialog->hide();
}

void CBusyWindow::Run(const std::function<void()>& work)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr thrown;
    // The locals are captured by reference; they stay alive because join below comes before the
    // function returns. An exception is stored and thrown again on the calling thread.
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        finished.notify_one();
    });
    for (;;) {
        // Pumps before each wait, so painting happens at least every kIntervalMs; wait_for returns
        // true once done is set.
        m_pump.PumpNow();
        std::unique_lock<std::mutex> lock(mutex);
        if (finished.wait_for(lock, std::chrono::milliseconds(CUiPump::kIntervalMs), [&done] { return done; }))
            break;
    }
    // The join must come before the rethrow and before the locals are destroyed.
    worker.join();
    if (thrown)
        std::rethrow_exception(thrown);
}
