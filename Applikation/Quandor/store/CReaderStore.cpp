/*
 * Writes reader rows through CRecordWriter, with each method setting the set's column members in a
 * lambda that runs between Edit (or AddNew) and Update. Add stores a new reader with boolUpdateOK
 * 0. Mark and MarkBeforeWrite set it to 1. StoreSettings and StoreNewMaster set it only when their
 * flag or change calls for it. StoreNewMaster is the one method that spans two tables: inside one
 * transaction it strikes the reader from the stored lists of transponders carrying the master's
 * number and writes the reader's parameter, then re-reads the transponder cache whatever the
 * outcome.
 */
#include "CReaderStore.h"

#include "CFerrold_Handler.h"
#include "CDBException.h"
#include "CNotice.h"
#include "CReaderIdList.h"
#include "CStoredReaderLists.h"
#include "CTransaction.h"
#include "CtblLeser.h"
#include "CtblTransponder.h"

CReaderStore::CReaderStore(CFerrold_Handler& db)
    : m_db(db)
{
}

CReaderStore::Result CReaderStore::Add(const QString& name, const NewReader& reader)
{
    CtblLeser* readers = m_db.Get_Ptr_To_tblLeser();
    return CRecordWriter::AddNew(*readers, [&] {
        readers->strBezeichnung = name;
        readers->strAdresse = reader.address;
        readers->strSeriennummer = reader.serial;
        readers->boolUpdateOK = 0;
        readers->strLeserTyp = reader.modelText;
        readers->strModus = reader.modus;
        readers->strParameter = reader.parameter;
    });
}

CReaderStore::Result CReaderStore::Rename(qint32 readerId, const QString& name)
{
    CtblLeser* readers = m_db.Get_Ptr_To_tblLeser();
    return CRecordWriter::WriteByKey(*readers, readerId, [&] { readers->strBezeichnung = name; });
}

CReaderStore::Result CReaderStore::StoreSettings(qint32 readerId, const QString& parameter, const QString& modus,
                                                 bool mark)
{
    CtblLeser* readers = m_db.Get_Ptr_To_tblLeser();
    return CRecordWriter::WriteByKey(*readers, readerId, [&] {
        if (mark)
            readers->boolUpdateOK = 1;
        // A null modus leaves the column as stored, but an empty non-null one overwrites it with
        // empty text.
        if (!modus.isNull())
            readers->strModus = modus;
        readers->strParameter = parameter;
    });
}

CReaderStore::Result CReaderStore::Mark(qint32 readerId)
{
    CtblLeser* readers = m_db.Get_Ptr_To_tblLeser();
    return CRecordWriter::WriteByKey(*readers, readerId, [&] { readers->boolUpdateOK = 1; });
}

CReaderStore::Result CReaderStore::MarkBeforeWrite(qint32 readerId)
{
    const Result result = Mark(readerId);
    if (result == Result::Written) {
        // The cache is touched only after the stored write succeeded, so it never shows a mark the
        // table lacks; a reader absent from the cache is skipped.
        if (CtblLeser::structLeser* row = m_db.Get_Ptr_To_tblLeser()->FindByKey(readerId))
            row->UpdateOK = 1;
    }
    return result;
}

CReaderStore::MasterResult CReaderStore::StoreNewMaster(qint32 readerId, const QString& number,
                                                        const QString& parameter)
{
    CtblTransponder* transponders = m_db.Get_Ptr_To_tblTransponder();
    CtblLeser* readers = m_db.Get_Ptr_To_tblLeser();
    MasterResult outcome = MasterResult::Failed;
    try {
        CTransaction transaction(m_db.GetDatabase());
        if (!transaction.IsActive())
            throw CDBException(transaction.GetError());
        // The master's rows as stored now, another PC's readers kept: only
        // this reader leaves their lists.
        CStoredReaderLists lists(m_db.GetDatabase());
        QList<qint32> keys;
        // Every row holding the number as stored now is found, including one another PC added; the
        // pair's second member is the row's key.
        for (const auto& row : lists.KeysOfNumbers({number}))
            keys << row.second;
        // True only when at least one list really lost the reader, because ChangeKeys returns just
        // the rows whose text differs; otherwise the reader stays unmarked.
        const bool changed = !lists.ChangeKeys(keys, [readerId](qint32, const QString& stored) {
                                       return CReaderIdList(stored).Without(readerId).Text();
                                   }).empty();
        const Result result = CRecordWriter::WriteByKey(*readers, readerId, [&] {
            readers->strParameter = parameter;
            if (changed)
                readers->boolUpdateOK = 1;
        });
        // Refused, or a Commit that returns false, leaves outcome Failed and the transaction's
        // scope undoes the list changes.
        if (result == Result::NotFound)
            outcome = MasterResult::ReaderNotFound;
        else if (result == Result::Written && transaction.Commit())
            outcome = MasterResult::Stored;
    } catch (const CDBException& e) {
        CNotice::ShowDatabaseError(e.m_strError);
    }
    // Runs on every path, failure included, so the cache shows what the table holds.
    transponders->_Requery();
    return outcome;
}
