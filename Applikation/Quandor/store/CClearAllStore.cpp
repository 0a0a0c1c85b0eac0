/*
 * Empties the reader, event, person, transponder and time-schema tables one after another, each in
 * a transaction of its own, and collects the database's text for every table it had to roll back.
 * The walk stops at the first table whose key range cannot be read or whose transaction cannot
 * begin. Clear and Reread share one table list, so the re-read always covers exactly the tables
 * Clear worked on, in the same order.
 */
#include "CClearAllStore.h"

#include "CBulkWriter.h"
#include "CDBException.h"
#include "CDatabase.h"
#include "CFerrold_Handler.h"
#include "CtblEvents.h"
#include "CtblLeser.h"
#include "CtblPerson.h"
#include "CtblTransponder.h"
#include "CtblZeitschema.h"

#include <array>

namespace {

std::array<CFerrold_Base*, 5> clearedTables(CFerrold_Handler& db)
{
    // The order is the walk's order: when a table is unreadable, Clear stops there and every table
    // listed after it keeps its rows.
    return {db.Get_Ptr_To_tblLeser(), db.Get_Ptr_To_tblEvents(), db.Get_Ptr_To_tblPerson(),
            db.Get_Ptr_To_tblTransponder(), db.Get_Ptr_To_tblZeitschema()};
}

} // namespace

CClearAllStore::Outcome CClearAllStore::Clear(CFerrold_Handler& db)
{
    Outcome outcome;
    CtblZeitschema* schemas = db.Get_Ptr_To_tblZeitschema();
    CDatabase* database = db.GetDatabase();
    const QList<QVariant> builtIn{CtblZeitschema::kFullAccessGerman, CtblZeitschema::kFullAccessEnglish};
    for (CFerrold_Base* table : clearedTables(db)) {
        // One statement a table: a server deleting row by row takes seconds
        // for what the embedded file does at once.
        QString error;
        int count = 0;
        qint32 largest = 0;
        // The count and largest key are not used further here; only whether the read succeeded
        // matters. Tables emptied before a failing one stay emptied.
        if (!table->ReadKeyRange(&count, &largest) || !database->BeginTrans(&error)) {
            outcome.unreadable = true;
            break;
        }
        try {
            // Only the time-schema table passes the built-in names, so those schema rows are
            // spared while every other table loses all its rows.
            if (table == schemas)
                CBulkWriter(*table).DeleteAllRows(QStringLiteral("strBezeichnung"), builtIn);
            else
                CBulkWriter(*table).DeleteAllRows();
            if (!database->CommitTrans(&error))
                throw CDBException(error);
        } catch (const CDBException& e) {
            // The refused table is rolled back on its own and the walk goes on with the next
            // table.
            database->Rollback();
            outcome.refused << e.m_strError;
        }
    }
    return outcome;
}

void CClearAllStore::Reread(CFerrold_Handler& db)
{
    for (CFerrold_Base* table : clearedTables(db))
        table->_Requery();
}
