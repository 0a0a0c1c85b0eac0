/*
 * Shows the data message boxes through CBusyScope::Show. While a OncePerText scope lives, it skips
 * texts already shown and records whether any failure box came up. The state is held in file-scope
 * globals, so nested scopes share one set and one flag.
 */
#include "CNotice.h"

#include "CBusyScope.h"
#include "CUiMessage.h"

#include <CLanguageHandler.h>

#include <QSet>

#include <memory>

namespace {

// The texts shown while a OncePerText scope lives; null outside one.
std::unique_ptr<QSet<QString>> g_shown;
bool g_failureShown = false;

} // namespace

CNotice::OncePerText::OncePerText()
    : m_bOutermost(!g_shown)
{
    if (m_bOutermost) {
        g_shown = std::make_unique<QSet<QString>>();
        // The flag starts cleared for each outermost scope, so FailureShown reports only that
        // scope's lifetime.
        g_failureShown = false;
    }
}

bool CNotice::OncePerText::FailureShown() const
{
    return g_failureShown;
}

CNotice::OncePerText::~OncePerText()
{
    // Inner scopes end without touching the set; only the owner drops it.
    if (m_bOutermost)
        g_shown.reset();
}

void CNotice::Show(const QString& text, int icon, bool failure)
{
    if (g_shown) {
        // A failure is recorded even when its box is skipped as a repeat.
        g_failureShown = g_failureShown || failure;
        if (g_shown->contains(text))
            return;
        g_shown->insert(text);
    }
    CBusyScope::Show(text, QMessageBox::Icon(icon));
}

QString CNotice::Text(unsigned int number)
{
    // The texts of the boxes, in the language the boxes themselves speak.
    const CLanguageHandler* language = CUiMessage::Language();
    // Returns empty when CUiMessage has no language.
    return language ? language->GetLangItem(number) : QString();
}

void CNotice::ShowOpenFailure()
{
    // Both texts go into one box on two lines, with the error icon.
    Show(Text(83) + QLatin1Char('\n') + Text(84), QMessageBox::Critical, true);
}

void CNotice::ShowDatabaseError(const QString& text)
{
    Show(text, QMessageBox::Warning, true);
}

void CNotice::ShowNotice(unsigned int text)
{
    Show(Text(text), QMessageBox::Warning);
}

void CNotice::ShowCount(unsigned int text, qint64 number)
{
    const CLanguageHandler* language = CUiMessage::Language();
    // Without a language only the bare number is shown.
    Show(language ? language->GetLangItem(text, number) : QString::number(number), QMessageBox::Warning);
}

bool CNotice::Confirm(unsigned int text)
{
    return CBusyScope::ConfirmDestructive(Text(text));
}
