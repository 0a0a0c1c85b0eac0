#pragma once

#include "CUiPump.h"

#include <QPointer>
#include <QString>

#include <functional>

class CDataProgressDlg;
class CLanguageHandler;

// The window of one long command the operator waits for (an import, a
// backup, a restore): its text without a bar, in the middle of the screen,
// shown and painted at once and gone however the command ends. Meanwhile
// the windows go on painting and the operator's input waits (CUiPump).
class CBusyWindow
{
public:
    CBusyWindow(CLanguageHandler* language, const QString& text);
    ~CBusyWindow();

    CBusyWindow(const CBusyWindow&) = delete;
    CBusyWindow& operator=(const CBusyWindow&) = delete;

    void Hide();
    // For work on this thread that pumps now and then.
    CUiPump& Pump() { return m_pump; }
    // Work that cannot pump (one long database call) runs on a thread of
    // its own while this one paints; returns once it is done, and passes on
    // what it threw.
    void Run(const std::function<void()>& work);

private:
    QPointer<CDataProgressDlg> m_dialog;
    CUiPump m_pump;
};
