// Fetching all data from the clicked reader into the transponders.
#include "CLeserDlg.h"

#include "CBusyScope.h"
#include "CDialogRunner.h"
#include "CFerrold_Handler.h"
#include "CFetchAllJob.h"
#include "CFetchedListStore.h"
#include "CGridCtrl.h"
#include "CAppContext.h"
#include "CReaderLink.h"
#include "CReaderModel.h"
#include "CNotice.h"
#include "CShowMessage.h"
#include "CTransferJob.h"
#include "CTransferRun.h"
#include "CUiMessage.h"
#include "CtblLeser.h"
#include "CWindowMessage.h"

#include <CLanguageHandler.h>

namespace {

constexpr unsigned int kReadingListText = 181;
constexpr unsigned int kMarkedText1 = 185;
constexpr unsigned int kMarkedText2 = 186;
constexpr unsigned int kFetchedText = 173;
constexpr unsigned int kNoWorkerText = 322;
constexpr unsigned int kWriteAgainText = 363;
constexpr unsigned int kNotStoredText = 321;

} // namespace

void CLeserDlg::OnFetchAllData()
{
    const CReaderModel::Facts* model = ClickedModelWhenIdle();
    if (!model)
        return;
    if (!model->framed) {
        OpenPlainList(PlainFetch);
        return;
    }
    CReaderLink* link = Context().Link();
    CFerrold_Handler* db = GetDBHandler();
    if (!link || !db)
        return;

    // The clicked reader by its ID (a row deleted meanwhile is reader 0).
    m_nFetchReaderID = 0;
    bool marked = false;
    CtblLeser* readers = db->Get_Ptr_To_tblLeser();
    for (int i = 0; i < readers->GetAnz_Leser(); ++i) {
        if (readers->Get_Leser(i)->ID_Leser == m_nClickedReaderID) {
            m_nFetchReaderID = m_nClickedReaderID;
            // A nonzero UpdateOK is the reader's mark; only a marked reader makes the operator
            // confirm below.
            marked = readers->Get_Leser(i)->UpdateOK != 0;
            break;
        }
    }
    // The reader holds data the database has not sent yet: fetching
    // replaces what the database knows of it.
    if (marked && !CBusyScope::ConfirmDestructive(Text(kMarkedText1) + QStringLiteral("\n") + Text(kMarkedText2)))
        return;

    // The job is kept in m_pFetchAll for OnFetchAllDone, which reads its list after the run ends,
    // and the run's body is built from the same job.
    auto job = std::make_shared<CFetchAllJob>(GetLanguage());
    m_pFetchAll = job;
    // A new run replaces the one held before; ClickedModelWhenIdle has already refused the command
    // while a transfer runs.
    m_pTransfer = std::make_unique<CTransferRun>(*link, &Context(), this);
    m_pTransfer->OpenProgress(GetLanguage(), 1, QStringLiteral("\n") + Text(kReadingListText));
    // Stopped: the database stays as it was, even when every slot was
    // read (the operator left before the list was taken over), and the
    // closing text says so.
    CTransferRun::Body body = CTransferJob::BodyFor(job, CWindowMessage::WM_FETCH_ALL_DONE, [] {});
    // The closing captures the language pointer rather than the view, and builds a failure text
    // from the stopped text and the not-stored text.
    body.closing = [language = GetLanguage()] {
        CTransferRun::Closing closing;
        closing.failure = true;
        if (language)
            closing.text = language->GetLangItem(CTransferRun::kStoppedText) + QStringLiteral("\n")
                         + language->GetLangItem(kNotStoredText);
        return closing;
    };
    // When no run can start, this box is the only result.
    if (!m_pTransfer->Start(std::move(body)))
        CUiMessage::Show(Text(kNoWorkerText), QMessageBox::Critical);
}

int CLeserDlg::OnFetchAllDone(int endFlags)
{
    CFerrold_Handler* db = GetDBHandler();
    // The job is taken out of m_pFetchAll, so a second done message finds none and stores nothing.
    const std::shared_ptr<CFetchAllJob> job = std::exchange(m_pFetchAll, nullptr);
    // Nothing is stored unless the run got past EndBeforeStart with a complete job; a reader
    // reporting zero slots, for example, leaves EndBeforeStart set and ends here.
    if ((endFlags & CTransferRun::EndBeforeStart) || !job || !job->Complete() || !db)
        return 0;

    CFetchedListStore store(*db);
    // The plan is matched against the transponder table, with the reader's ID passed as text, e.g.
    // reader 42 as "42".
    const CFetchedListStore::Plan plan = CFetchedListStore::Match(*db->Get_Ptr_To_tblTransponder(), job->Fetched(),
                                                                  QString::number(m_nFetchReaderID));
    QString error;
    bool kept = false;
    // Store reports through kept whether the reader stays marked; that decides below between
    // re-reading the readers and only redrawing the grid.
    switch (store.Store(plan, m_nFetchReaderID, &error, &kept)) {
    // A failed open or write shows its notice and ends without redrawing anything.
    case CFetchedListStore::Result::OpenFailed:
        CNotice::ShowOpenFailure();
        return 0;
    case CFetchedListStore::Result::Failed:
        CNotice::ShowDatabaseError(error);
        return 0;
    case CFetchedListStore::Result::Stored:
        break;
    }
    if (kept)
        AfterWriteAll(); // the stored mark shown
    else if (CGridCtrl* grid = GetGrid())
        grid->Refresh();
    // A kept mark adds the write-again text and shows the notice as an error; otherwise it is a
    // plain done notice. Either way it runs modal before the handler returns.
    CShowMessage notice(kept ? Text(kFetchedText) + QStringLiteral("\n") + Text(kWriteAgainText) : Text(kFetchedText),
                        nullptr, kept ? CShowMessage::Error : CShowMessage::Done);
    CDialogRunner::DoModal(notice);
    return 0;
}
