/*
 * Ties the busy state of the main window (through CAppContext) to an object's lifetime, and shows
 * message boxes with the arrow cursor over them while the wait cursor is on. WaitCursor turns a
 * scope into an on/off switch held by a function object.
 */
#include "CBusyScope.h"

#include "CAppContext.h"
#include "CUiMessage.h"

#include <QApplication>

#include <memory>

CBusyScope::CBusyScope(CAppContext* context)
    : m_context(context)
{
    if (m_context)
        m_context->BeginBusy();
}

CBusyScope::~CBusyScope()
{
    if (m_context)
        m_context->EndBusy();
}

QMessageBox::StandardButton CBusyScope::Show(const QString& text, QMessageBox::Icon icon,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    // The arrow lasts only for the box; when `cursor` is destroyed on return, the wait cursor is
    // back.
    NormalCursor cursor;
    return CUiMessage::Show(text, icon, buttons, nullptr, QString(), defaultButton);
}

bool CBusyScope::ConfirmDestructive(const QString& text)
{
    // No is the default button, so pressing Return answers No.
    return Show(text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

CBusyScope::NormalCursor::NormalCursor()
    : m_bSet(QApplication::overrideCursor() != nullptr)
{
    if (m_bSet)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
}

CBusyScope::NormalCursor::~NormalCursor()
{
    if (m_bSet)
        QApplication::restoreOverrideCursor();
}

std::function<void(bool on)> CBusyScope::WaitCursor(CAppContext* context)
{
    // Shared so that every copy of the function switches one scope; that scope ends when the last
    // copy goes. A second "on" replaces the scope, and the old scope's EndBusy runs after the new
    // one's BeginBusy.
    auto scope = std::make_shared<std::unique_ptr<CBusyScope>>();
    return [context, scope](bool on) {
        if (on)
            *scope = std::make_unique<CBusyScope>(context);
        else
            scope->reset();
    };
}
