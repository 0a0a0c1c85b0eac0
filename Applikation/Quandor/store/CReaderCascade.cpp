/*
 * Carries the deletion of readers into events and transponder reader lists. Apply handles a given
 * set of reader IDs in the database and the cache together. ApplyAll writes only the database for
 * the case where every reader goes, so ApplyAllToCaches must follow it. m_removeEvents decides in
 * each method whether events are deleted or keep their row with Leser_ID 0.
 */
#include "CReaderCascade.h"

#include "CBulkWriter.h"
#include "CFerrold_Handler.h"
#include "CReaderIdList.h"
#include "CStoredReaderLists.h"
#include "CtblEvents.h"
#include "CtblTransponder.h"

#include <QHash>

CReaderCascade::CReaderCascade(CFerrold_Handler& db, bool removeEvents)
    : m_db(db)
    , m_removeEvents(removeEvents)
{
}

void CReaderCascade::Apply(const QSet<qint32>& deleted)
{
    CtblEvents* events = m_db.Get_Ptr_To_tblEvents();
    const QList<QVariant> keys(deleted.begin(), deleted.end());
    if (m_removeEvents)
        events->DeleteWhere(QStringLiteral("Leser_ID"), keys);
    else
        events->UpdateColumnsWhere(QStringLiteral("Leser_ID"), keys, {{QStringLiteral("Leser_ID"), 0}});
    // Only the lists that change are written, in a few statements, so a
    // reader on thousands of transponders costs a few statements.
    const CStoredReaderLists::Written written =
        CStoredReaderLists(m_db.GetDatabase()).ChangeNaming(deleted, [&deleted](qint32, const QString& stored) {
            // Each stored list loses every deleted ID, e.g. "3;7;12" with {7, 12} deleted becomes
            // "3".
            return CReaderIdList(stored).Without(deleted).Text();
        });
    // The cache takes the lists as stored, another PC's readers included.
    QHash<qint32, QString> lists;
    // Keyed by transponder ID so that the cache pass needs one lookup per row.
    for (const auto& [key, list] : written)
        lists.insert(key, list);
    // No list changed, so the cache needs no update.
    if (lists.isEmpty())
        return;
    CtblTransponder* transponders = m_db.Get_Ptr_To_tblTransponder();
    for (int i = 0; i < transponders->GetAnz_Transponder(); ++i) {
        auto* row = transponders->Get_Transponder(i);
        const auto list = lists.constFind(row->ID_Transponder);
        // Cached rows whose list was not written keep it as cached.
        if (list != lists.cend())
            row->Leser_IDS = list.value();
    }
}

void CReaderCascade::ApplyAll()
{
    CtblEvents* events = m_db.Get_Ptr_To_tblEvents();
    if (m_removeEvents)
        CBulkWriter(*events).DeleteAllRows();
    else
        CBulkWriter(*events).UpdateWhere(QStringLiteral("Leser_ID"), 0, QString(), nullptr);
    // Every transponder's reader list becomes empty, with no filter.
    CBulkWriter(*m_db.Get_Ptr_To_tblTransponder())
        .UpdateWhere(QStringLiteral("strLeser_IDS"), QStringLiteral(""), QString(), nullptr);
}

void CReaderCascade::ApplyAllToCaches()
{
    CtblEvents* events = m_db.Get_Ptr_To_tblEvents();
    // Mirrors ApplyAll on the caches: events are dropped, or each keeps its row with reader 0.
    if (m_removeEvents) {
        events->RemoveAllData();
    } else {
        for (int i = 0; i < events->GetAnz_Events(); ++i)
            events->Get_Event(i)->Leser_ID = 0;
    }
    CtblTransponder* transponders = m_db.Get_Ptr_To_tblTransponder();
    for (int i = 0; i < transponders->GetAnz_Transponder(); ++i)
        transponders->Get_Transponder(i)->Leser_IDS.clear();
}
