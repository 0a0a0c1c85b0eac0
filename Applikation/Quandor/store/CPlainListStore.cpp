#include "CPlainListStore.h"

#include "CFerrold_Handler.h"
#include "CDBException.h"
#include "CReaderIdList.h"
#include "CReaderPayload.h"
#include "CNotice.h"
#include "CRecordWriter.h"
#include "CStoredReaderLists.h"
#include "CDatabase.h"
#include "CTransaction.h"
#include "CtblLeser.h"
#include "CtblTransponder.h"
#include "CtblZeitschema.h"

#include <QSqlDatabase>
#include <QSet>

#include <vector>

namespace {

constexpr unsigned int kReaderMissing = 66;

} // namespace

CPlainListStore::Result CPlainListStore::Store(CFerrold_Handler& db, qint32 readerId, const QStringList& numbers,
                                               Counts* counts)
{
    CtblTransponder* transponders = db.Get_Ptr_To_tblTransponder();
    CtblLeser* readers = db.Get_Ptr_To_tblLeser();

    // Which rows change, from the cache, by row key; how their lists
    // change is applied to them as stored (another PC's readers stay).
    QSet<QString> listed;
    QStringList fresh; // listed numbers, first appearance order
    for (const QString& number : numbers) {
        if (!listed.contains(number)) {
            listed.insert(number);
            fresh << number;
        }
    }
    QSet<qint32> assign;
    QList<qint32> keys;
    QSet<QString> known;
    for (int i = 0; i < transponders->GetAnz_Transponder(); ++i) {
        const CtblTransponder::structTransponder* row = transponders->Get_Transponder(i);
        // The first row with a listed number stands for it; any further row
        // with that number is not in the list.
        const bool inList = listed.contains(row->TransponderNummer) && !known.contains(row->TransponderNummer);
        const bool holds = CReaderIdList(row->Leser_IDS).Holds(readerId);
        if (inList)
            known.insert(row->TransponderNummer);
        if (inList && !holds) {
            assign.insert(row->ID_Transponder);
            keys << row->ID_Transponder;
        } else if (!inList && holds) {
            keys << row->ID_Transponder;
        }
    }
    QStringList unknown;
    for (const QString& number : std::as_const(fresh)) {
        if (!known.contains(number))
            unknown << number;
    }

    Result result = Result::Stored;
    Counts done;
    CDatabase* database = db.GetDatabase();
    QString openError;
    if (!database || !database->Connection(&openError).isOpen()) {
        CNotice::ShowOpenFailure();
        result = Result::OpenFailed;
    } else {
        try {
            CTransaction transaction(database);
            if (!transaction.IsActive())
                throw CDBException(transaction.GetError());
            CStoredReaderLists lists(database);
            // A number another PC stored since the cache was read is that
            // row's, not a second row's.
            for (const auto& [number, key] : lists.KeysOfNumbers(unknown)) {
                if (unknown.removeOne(number)) {
                    assign.insert(key);
                    keys << key;
                }
            }
            const auto written = lists.ChangeKeys(keys, [&](qint32 key, const QString& stored) {
                const CReaderIdList list(stored);
                return (assign.contains(key) ? list.With(readerId) : list.Without(readerId)).Text();
            });
            for (const auto& row : written)
                ++(assign.contains(row.first) ? done.assigned : done.withdrawn);
            for (const QString& number : std::as_const(unknown)) {
                const CRecordWriter::Result added = CRecordWriter::AddNew(*transponders, [&] {
                    transponders->strTransponderNummer = number;
                    transponders->Person_ID = 0;
                    transponders->Zeitfenster_ID = CtblZeitschema::kFullAccessKey;
                    transponders->boolUpdateOK = 0;
                    transponders->strLeser_IDS = QString::number(readerId);
                });
                // Its box has been shown; the transaction rolls back.
                if (added != CRecordWriter::Result::Written)
                    throw added == CRecordWriter::Result::OpenFailed ? Result::OpenFailed : Result::Refused;
                ++done.added;
            }
            // Cleared only when the rows now hold exactly the list and the
            // settings this PC sent: a change another PC stored meanwhile
            // sets the mark.
            std::vector<CReaderPayload::Assigned> assigned;
            for (const QString& number : std::as_const(fresh))
                assigned.push_back({number, 0});
            const CReaderPayload expected = CReaderPayload::Make(CReaderPayload::Form::Plain, assigned,
                                                                 *db.Get_Ptr_To_tblZeitschema(),
                                                                 readers->FindByKey(readerId));
            const CReaderPayload::Clearing clearing = CReaderPayload::ClearMarkIfUnchanged(database, readerId, expected);
            // A reader deleted meanwhile: no list may name it.
            if (clearing == CReaderPayload::Clearing::Gone) {
                CNotice::ShowNotice(kReaderMissing);
                throw Result::Refused;
            }
            done.markKept = clearing == CReaderPayload::Clearing::Changed;
            if (!transaction.Commit())
                throw CDBException(transaction.GetError());
        } catch (const CDBException& e) {
            CNotice::ShowDatabaseError(e.m_strError);
            result = Result::Refused;
        } catch (Result failed) {
            result = failed;
        }
    }
    transponders->_Requery();
    readers->_Requery();
    if (counts)
        *counts = result == Result::Stored ? done : Counts{};
    return result;
}
