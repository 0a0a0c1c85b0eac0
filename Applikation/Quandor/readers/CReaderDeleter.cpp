/*
 * Deletes readers on the operator's command. DeleteChosen and DeleteEverything ask for
 * confirmation, and about events, then both hand over to Delete. Delete builds a CRecordDeleter
 * over the reader table and gives it callbacks. cleanUp applies a CReaderCascade. updateCaches
 * trims the cached readers and the tree children. reread requeries readers, events and
 * transponders and rebuilds the tree. refill is passed through unchanged. A null ID list stands
 * for every reader on each of these paths.
 */
#include "CReaderDeleter.h"

#include "CAppContext.h"
#include "CBusyScope.h"
#include "CFerrold_Handler.h"
#include "CReaderModel.h"
#include "CNotice.h"
#include "CReaderCascade.h"
#include "CtblEvents.h"
#include "CtblLeser.h"
#include "CtblTransponder.h"

#include <QHash>
#include <QSet>

namespace {

constexpr unsigned int kConfirmAllText = 64;
constexpr unsigned int kNotFoundText = 66;
constexpr unsigned int kConfirmManyText = 68;
constexpr unsigned int kConfirmOneText = 69;
constexpr unsigned int kEventsTooText = 70;
constexpr unsigned int kAllEventsTooText = 71;

} // namespace

CReaderDeleter::CReaderDeleter(CFerrold_Handler& db, CAppContext* context)
    : m_db(db)
    , m_pContext(context)
{
}

bool CReaderDeleter::DeleteChosen(const std::vector<qint32>& readerIds)
{
    // An empty choice returns false before any box is shown. More than one ID picks
    // kConfirmManyText, else kConfirmOneText.
    if (readerIds.empty() || !CNotice::Confirm(readerIds.size() > 1 ? kConfirmManyText : kConfirmOneText))
        return false;
    // Only framed readers keep events; without one there is nothing to ask.
    bool framed = false;
    // The set collapses duplicate IDs. The scan stops at the first chosen reader that is framed;
    // an ID missing from the table matches no row.
    const QSet<qint32> chosen(readerIds.begin(), readerIds.end());
    CtblLeser* readers = m_db.Get_Ptr_To_tblLeser();
    for (int i = 0; i < readers->GetAnz_Leser() && !framed; ++i) {
        const auto* reader = readers->Get_Leser(i);
        framed = chosen.contains(reader->ID_Leser) && CReaderModel::IsFramed(reader->LeserTyp);
    }
    // With no framed reader among the chosen, the events question is never asked and removeEvents
    // stays false.
    const bool removeEvents = framed && CNotice::Confirm(kEventsTooText);
    Delete(&readerIds, removeEvents);
    return true;
}

bool CReaderDeleter::DeleteEverything()
{
    if (!CNotice::Confirm(kConfirmAllText))
        return false;
    // Every reader is targeted here, so the events question is asked without checking for framed
    // readers.
    const bool removeEvents = CNotice::Confirm(kAllEventsTooText);
    Delete(nullptr, removeEvents);
    return true;
}

CRecordDeleter::Result CReaderDeleter::Delete(const std::vector<qint32>* ids, bool removeEvents)
{
    CtblLeser* readers = m_db.Get_Ptr_To_tblLeser();
    CtblEvents* events = m_db.Get_Ptr_To_tblEvents();
    CtblTransponder* transponders = m_db.Get_Ptr_To_tblTransponder();

    // The tree knows readers by their names: taken before the rows go.
    QHash<qint32, QString> treeNames;
    for (int i = 0; i < readers->GetAnz_Leser(); ++i) {
        const auto* reader = readers->Get_Leser(i);
        // A Tern has no children; its name may be another reader's.
        if (!CReaderModel::IsTern(reader->LeserTyp))
            treeNames.insert(reader->ID_Leser, reader->Bezeichnung);
    }

    CRecordDeleter deleter(*readers, kNotFoundText);
    deleter.busyFlag = busyFlag;
    deleter.waitCursor = CBusyScope::WaitCursor(m_pContext);
    // One cascade serves both the transaction step and the cache step, so both apply the same
    // removeEvents choice.
    CReaderCascade cascade(m_db, removeEvents);
    // Runs only for the readers the database gave up, in their transaction:
    // a reader that stays keeps its events and assignments.
    deleter.cleanUp = [&](const std::vector<qint32>* deleted) {
        if (deleted)
            cascade.Apply(QSet<qint32>(deleted->begin(), deleted->end()));
        else
            cascade.ApplyAll();
    };
    deleter.updateCaches = [&](const QSet<qint32>* deleted) {
        // A null set means every reader went: the cache is emptied whole and the tree loses all
        // reader children at once rather than name by name.
        if (!deleted) {
            readers->RemoveAllData();
            cascade.ApplyAllToCaches();
            if (m_pContext)
                m_pContext->RemoveAllReaderChildren();
            return;
        }
        // Events and reader lists followed their writes already.
        readers->RemoveIf([deleted](const CtblLeser::structLeser& row) { return deleted->contains(row.ID_Leser); });
        if (m_pContext) {
            for (qint32 id : *deleted) {
                // A deleted ID with no tree name (a Tern, or a reader not in the cache) leaves the
                // tree alone.
                const auto name = treeNames.constFind(id);
                if (name != treeNames.cend())
                    m_pContext->RemoveReaderChildren(*name);
            }
        }
    };
    deleter.reread = [&] {
        readers->_Requery();
        events->_Requery();
        transponders->_Requery();
        if (m_pContext)
            m_pContext->RebuildTreeChildren();
    };
    deleter.refill = refill;
    // A null ids pointer selects DeleteAll; the Result is the deleter's own.
    return ids ? deleter.DeleteKeys(*ids) : deleter.DeleteAll();
}
