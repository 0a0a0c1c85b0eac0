// Writing all data the database holds for the clicked reader into it.
#include "CLeserDlg.h"

#include "CAppContext.h"
#include "CDBException.h"
#include "CDialogRunner.h"
#include "CFerrold_Handler.h"
#include "CGridCtrl.h"
#include "CReaderLink.h"
#include "CReaderModel.h"
#include "CReaderStore.h"
#include "CNotice.h"
#include "CSendWrenDlg.h"
#include "CShowMessage.h"
#include "CTransferJob.h"
#include "CTransferRun.h"
#include "CUiMessage.h"
#include "CWriteAllJob.h"
#include "CtblLeser.h"
#include "CWindowMessage.h"

#include <CLanguageHandler.h>

namespace {

constexpr unsigned int kWritingText = 184;
constexpr unsigned int kNoWorkerText = 238;
constexpr unsigned int kWrittenText = 240;
constexpr unsigned int kWriteAgainText = 363;
constexpr unsigned int kStaysMarkedText = 376;
constexpr unsigned int kReaderGoneText = 380;

// The text that refuses too many transponders for the model; 0 for a
// model "write all" does not send to.
unsigned int limitText(CReaderModel::ModelCode code)
{
    switch (code) {
    case CReaderModel::ModelCode::Kite: return 214;
    case CReaderModel::ModelCode::Heron: return 215;
    case CReaderModel::ModelCode::Egret: return 236;
    default: return 0;
    }
}

} // namespace

const CReaderModel::Facts* CLeserDlg::ClickedModelWhenIdle() const
{
    // One transfer at a time; the menu greys the commands meanwhile.
    if (CTransferRun::Active())
        return nullptr;
    return CReaderModel::ByModelCode(static_cast<CReaderModel::ModelCode>(m_nClickedModelCode));
}

void CLeserDlg::OnWriteAllData()
{
    const CReaderModel::Facts* model = ClickedModelWhenIdle();
    if (!model)
        return;
    if (model->framed)
        CWindowMessage::Post(this, CWindowMessage::WM_WRITE_ALL_DATA);
    else
        OpenPlainList(PlainWrite);
}

void CLeserDlg::OpenPlainList(PlainListMode mode)
{
    CSendWrenDlg::Run(*this, int(mode), m_nClickedReaderID);
}

int CLeserDlg::OnWriteAllDataRun()
{
    CReaderLink* link = Context().Link();
    CFerrold_Handler* db = GetDBHandler();
    // One transfer at a time: a second request is ignored.
    if (CTransferRun::Active() || !link || !db)
        return 0;

    // The clicked reader by its ID, with that row's own settings: names may
    // repeat, and another reader's data must never reach this one. What is
    // sent is read from the stored rows now, not from this PC's caches: a
    // change another PC stored since they were read must reach the reader.
    CReaderPayload stored;
    try {
        stored = CReaderPayload::Read(db->GetDatabase(), m_nClickedReaderID, CReaderPayload::Form::Framed);
    } catch (const CDBException& e) {
        CNotice::ShowDatabaseError(e.m_strError);
        return 0;
    }
    // Another PC deleted the reader: an empty payload would wipe it.
    if (!stored.found) {
        CUiMessage::Show(Text(kReaderGoneText), QMessageBox::Critical);
        return 0;
    }
    CWriteAllJob::Params params = CWriteAllJob::FromPayload(stored, m_nClickedReaderID);
    params.database = db->GetDatabase();

    const auto code = static_cast<CReaderModel::ModelCode>(m_nClickedModelCode);
    const CReaderModel::Facts* model = CReaderModel::ByModelCode(code);
    if (!model || !model->framed || limitText(code) == 0)
        return 0;
    if (params.transponders.size() > model->maxWriteTransponders) {
        CUiMessage::Show(Text(limitText(code)), QMessageBox::Critical);
        return 0;
    }
    // Marked before anything goes out: however the run ends short of its
    // proof (a stop, a failure, the program killed), the reader stays
    // marked, whatever it was before. Only the proven end clears it.
    if (!MarkBeforeWrite(m_nClickedReaderID))
        return 0;

    auto job = std::make_shared<CWriteAllJob>(params, GetLanguage());
    m_pWriteAll = job;
    m_pTransfer = std::make_unique<CTransferRun>(*link, &Context(), this);
    m_pTransfer->OpenProgress(GetLanguage(), job->EntryCount(), QStringLiteral("\n") + Text(kWritingText));
    CTransferRun::Body body = CTransferJob::BodyFor(job, CWindowMessage::WM_WRITE_ALL_DONE, [this] { AfterWriteAll(); });
    // Stopped: written only when the mark was cleared (the line proven);
    // anything less leaves the reader marked, and says so.
    body.closing = [job, language = GetLanguage()] {
        CTransferRun::Closing closing;
        if (!language)
            return closing;
        const auto written = qint64(job->GetParams().transponders.size());
        closing.failure = !job->MarkCleared();
        if (job->MarkCleared() || job->MarkKept())
            closing.text = language->GetLangItem(kWrittenText, written);
        else
            closing.text = language->GetLangItem(CTransferRun::kStoppedText);
        if (job->MarkKept())
            closing.text += QStringLiteral("\n") + language->GetLangItem(kWriteAgainText);
        else if (!job->MarkCleared())
            closing.text += QStringLiteral("\n") + language->GetLangItem(kStaysMarkedText);
        return closing;
    };
    if (!m_pTransfer->Start(std::move(body)))
        CUiMessage::Show(Text(kNoWorkerText), QMessageBox::Critical);
    return 0;
}

int CLeserDlg::OnWriteAllDone(qint64 written)
{
    const bool kept = m_pWriteAll && m_pWriteAll->MarkKept();
    AfterWriteAll();
    CLanguageHandler* language = GetLanguage();
    QString text = language ? language->GetLangItem(kWrittenText, written) : QString();
    if (kept)
        text += QStringLiteral("\n") + Text(kWriteAgainText);
    CShowMessage notice(text, nullptr, kept ? CShowMessage::Error : CShowMessage::Done);
    CDialogRunner::DoModal(notice);
    return 0;
}

bool CLeserDlg::MarkBeforeWrite(qint32 readerId)
{
    CFerrold_Handler* db = GetDBHandler();
    if (!db)
        return false;
    switch (CReaderStore(*db).MarkBeforeWrite(readerId)) {
    case CReaderStore::Result::Written:
        if (CGridCtrl* grid = GetGrid())
            grid->Refresh();
        return true;
    case CReaderStore::Result::NotFound:
        CUiMessage::Show(Text(kReaderGoneText), QMessageBox::Critical);
        return false;
    default:
        // The box said why.
        return false;
    }
}

void CLeserDlg::AfterWriteAll()
{
    // The mark as the run left it: set before the run, cleared only by its
    // proof.
    CFerrold_Handler* db = GetDBHandler();
    if (!db)
        return;
    CtblLeser* readers = db->Get_Ptr_To_tblLeser();
    const int before = readers->GetAnz_Leser();
    EndGridEdit();
    readers->_Requery();
    if (readers->GetAnz_Leser() != before)
        FillGrid(kGridId, kColumns);
    else if (CGridCtrl* grid = GetGrid())
        grid->Refresh();
}
