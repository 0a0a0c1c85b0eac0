/*
 * Runs the clear-all command. After the operator confirms, it empties the open database through
 * CClearAllStore and shows each refusal and any unreadable result. It then rereads and redraws
 * whatever remains.
 */
#include "CDeleteAllEntries.h"

#include "CAppContext.h"
#include "CBusyScope.h"
#include "CClearAllStore.h"
#include "CLanguageHandler.h"

namespace {

constexpr unsigned int kConfirmText = 223;

} // namespace

CDeleteAllEntries::CDeleteAllEntries(CAppContext& context, CLanguageHandler* language)
    : m_context(context)
    , m_pLanguage(language)
{
}

void CDeleteAllEntries::OnDeleteAllEntries()
{
    auto text = [this](unsigned int n) { return m_pLanguage ? m_pLanguage->GetLangItem(n) : QString(); };
    if (!CBusyScope::ConfirmDestructive(text(kConfirmText)))
        return;

    CBusyScope busy(&m_context);
    CFerrold_Handler* db = m_context.Database();
    // With no database open, nothing is cleared and nothing is redrawn.
    if (!db)
        return;
    const CClearAllStore::Outcome outcome = CClearAllStore::Clear(*db);
    // Each refusal gets its own warning, one after the other, before the redraw.
    for (const QString& refusal : outcome.refused)
        CBusyScope::Show(refusal, QMessageBox::Warning);
    if (outcome.unreadable)
        CBusyScope::Show(text(83) + QLatin1Char('\n') + text(84), QMessageBox::Critical);
    // Whatever was emptied, the caches, the tree and the view show it.
    CClearAllStore::Reread(*db);
    m_context.ShowAllRecords();
    m_context.RebuildTree();
}
