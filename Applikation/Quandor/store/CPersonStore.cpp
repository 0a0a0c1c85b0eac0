/*
 * Writes the persons table for the persons view and then patches the person and transponder caches
 * to match. Rename, SetTransponder and Add write through CRecordWriter first and change a cache
 * only after the write took; SetTransponder puts both records in one CTransaction. Delete hands
 * CRecordDeleter callbacks that clear transponder links in the database, patch or empty the caches
 * and re-read both tables, and the deleter decides when each one runs.
 */
#include "CPersonStore.h"

#include "CBulkWriter.h"
#include "CFerrold_Handler.h"
#include "CNotice.h"
#include "CTransaction.h"
#include "CtblPerson.h"
#include "CtblTransponder.h"

#include <QSet>
#include <QVariant>

namespace {

// Passed to CRecordDeleter as its text number for a person that is not found.
constexpr unsigned int kPersonNotFoundText = 77;

// Linear search of the person cache by key; null when no cached row has it, and callers then leave
// the cache alone.
CtblPerson::structPerson* cachedPerson(CtblPerson& persons, qint32 personId)
{
    for (int i = 0; i < persons.GetAnz_Person(); ++i) {
        if (persons.Get_Person(i)->ID_Person == personId)
            return persons.Get_Person(i);
    }
    return nullptr;
}

} // namespace

CPersonStore::CPersonStore(CFerrold_Handler& db)
    : m_db(db)
{
}

CRecordWriter::Result CPersonStore::Rename(qint32 personId, const QString& name)
{
    CtblPerson* persons = m_db.Get_Ptr_To_tblPerson();
    const CRecordWriter::Result result =
        CRecordWriter::WriteByKey(*persons, personId, [&] { persons->strName = name; });
    // NotFound or a refused write returns as it is and leaves the cached name unchanged.
    if (result == CRecordWriter::Result::Written) {
        if (CtblPerson::structPerson* cached = cachedPerson(*persons, personId))
            cached->Name = name;
    }
    return result;
}

CPersonStore::LinkResult CPersonStore::SetTransponder(qint32 personId, qint32 transponderId)
{
    CtblPerson* persons = m_db.Get_Ptr_To_tblPerson();
    CtblTransponder* transponders = m_db.Get_Ptr_To_tblTransponder();
    {
        // An early return leaves this scope without Commit, so neither record's write is
        // committed.
        CTransaction transaction(m_db.GetDatabase());
        CRecordWriter::Result result =
            CRecordWriter::WriteByKey(*persons, personId, [&] { persons->Transponder_ID = transponderId; });
        if (result == CRecordWriter::Result::NotFound)
            return LinkResult::PersonNotFound;
        // With transponderId 0 only the person is written; a transponder the person held before is
        // not touched.
        if (result == CRecordWriter::Result::Written && transponderId != 0) {
            result = CRecordWriter::WriteByKey(*transponders, transponderId,
                                               [&] { transponders->Person_ID = personId; });
            if (result == CRecordWriter::Result::NotFound)
                return LinkResult::TransponderNotFound;
        }
        // Covers a refused person write as well as a refused transponder write.
        if (result != CRecordWriter::Result::Written)
            return LinkResult::Failed;
        if (!transaction.Commit()) {
            CNotice::ShowDatabaseError(transaction.GetError());
            return LinkResult::Failed;
        }
    }
    // The caches follow only after the commit; the transponder loop stops at the first match and
    // is skipped entirely for transponderId 0.
    if (CtblPerson::structPerson* cached = cachedPerson(*persons, personId))
        cached->Transponder_ID = transponderId;
    for (int i = 0; transponderId != 0 && i < transponders->GetAnz_Transponder(); ++i) {
        if (transponders->Get_Transponder(i)->ID_Transponder == transponderId) {
            transponders->Get_Transponder(i)->Person_ID = personId;
            break;
        }
    }
    return LinkResult::Stored;
}

bool CPersonStore::Add(const QString& name)
{
    CtblPerson* persons = m_db.Get_Ptr_To_tblPerson();
    // Transponder_ID 0 means the new person holds no transponder; the cache is re-read only when
    // the row was written.
    if (CRecordWriter::AddNew(*persons, [&] {
            persons->strName = name;
            persons->Transponder_ID = 0;
        }) != CRecordWriter::Result::Written)
        return false;
    persons->_Requery();
    return true;
}

CRecordDeleter::Result CPersonStore::Delete(const std::vector<qint32>* keys, int* busyFlag,
                                            std::function<void()> refill, std::function<void(bool on)> waitCursor,
                                            std::function<void(qint32 personId)> forgetLinks)
{
    // Without a caller's callback, the cached links are cleared by ForgetTransponderLinks.
    if (!forgetLinks)
        forgetLinks = [this](qint32 personId) { ForgetTransponderLinks(personId); };
    CtblPerson* persons = m_db.Get_Ptr_To_tblPerson();
    CtblTransponder* transponders = m_db.Get_Ptr_To_tblTransponder();
    CRecordDeleter deleter(*persons, kPersonNotFoundText);
    deleter.busyFlag = busyFlag;
    deleter.waitCursor = std::move(waitCursor);
    // A transponder must never name a person that is gone: if its link
    // cannot be cleared, the person stays too.
    deleter.cleanUp = [transponders](const std::vector<qint32>* deleted) {
        // Null means every person went, so every transponder's Person_ID is set to 0 with no
        // filter.
        if (!deleted) {
            CBulkWriter(*transponders).UpdateWhere(QStringLiteral("Person_ID"), 0, QString(), nullptr);
            return;
        }
        // Otherwise only transponders whose Person_ID is one of the deleted keys are reset; the
        // keys become QVariants for UpdateWhere.
        std::vector<QVariant> ids(deleted->begin(), deleted->end());
        CBulkWriter(*transponders).UpdateWhere(QStringLiteral("Person_ID"), 0, QStringLiteral("Person_ID"), &ids);
    };
    deleter.updateCaches = [persons, transponders, forgetLinks](const QSet<qint32>* deleted) {
        // All persons are gone: the person cache is emptied and forgetLinks(0) clears every cached
        // link.
        if (!deleted) {
            persons->RemoveAllData();
            forgetLinks(0);
            return;
        }
        // Some persons: their rows leave the cache, and one pass clears links to any of them, e.g.
        // deleted {4, 9}: Person_ID 9 becomes 0 and 5 stays.
        persons->RemoveIf([deleted](const CtblPerson::structPerson& row) { return deleted->contains(row.ID_Person); });
        for (int i = 0; i < transponders->GetAnz_Transponder(); ++i) {
            auto* transponder = transponders->Get_Transponder(i);
            if (deleted->contains(transponder->Person_ID))
                transponder->Person_ID = 0;
        }
    };
    // Re-reads both caches from the database.
    deleter.reread = [persons, transponders] {
        persons->_Requery();
        transponders->_Requery();
    };
    deleter.refill = std::move(refill);
    // Null keys delete every person.
    return keys ? deleter.DeleteKeys(*keys) : deleter.DeleteAll();
}

// Cache only: personId 0 clears every link, any other ID only the links to that person.
void CPersonStore::ForgetTransponderLinks(qint32 personId)
{
    CtblTransponder* transponders = m_db.Get_Ptr_To_tblTransponder();
    for (int i = 0; i < transponders->GetAnz_Transponder(); ++i) {
        auto* transponder = transponders->Get_Transponder(i);
        if (personId == 0 || transponder->Person_ID == personId)
            transponder->Person_ID = 0;
    }
}
