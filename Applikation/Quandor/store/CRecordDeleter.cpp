/*
 * Deletes records of one table for a view and runs the caller's hooks in a fixed order.
 * beforeDelete and cleanUp run inside the transaction around the deletes. Then updateCaches runs
 * after a clean run, or reread after a failure, followed by refill. Only once the busy flag and
 * wait cursor are cleared does Report show its boxes. DeleteAll first tries one statement over the
 * whole table and falls back to a key-by-key walk when that fails; DeleteKeys walks its keys after
 * dropping repeats. Reasons are collected during the run, each kept once.
 */
#include "CRecordDeleter.h"

#include "CBulkWriter.h"
#include "CDatabase.h"
#include "CFerrold_Base.h"
#include "CNotice.h"
#include "CTransaction.h"

#include <QSqlError>

#include <memory>

namespace {

// The view's busy flag and wait cursor, cleared on every way out.
class BusyFlag
{
public:
    BusyFlag(int* flag, const std::function<void(bool)>& waitCursor) : m_flag(flag), m_waitCursor(waitCursor)
    {
        if (m_flag)
            *m_flag = 1;
        if (m_waitCursor)
            m_waitCursor(true);
    }
    // Undoes the constructor in reverse order, cursor off and then flag cleared, on every exit
    // from Run's inner scope, exceptions included.
    ~BusyFlag()
    {
        if (m_waitCursor)
            m_waitCursor(false);
        if (m_flag)
            *m_flag = 0;
    }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    int* m_flag;
    // Held by reference, so the function object must outlive the guard, as Run's member does.
    const std::function<void(bool)>& m_waitCursor;
};

} // namespace

CRecordDeleter::CRecordDeleter(CFerrold_Base& set, unsigned int notFound)
    : m_set(set)
    , m_nNotFound(notFound)
{
}

CRecordDeleter::Result CRecordDeleter::DeleteKeys(const std::vector<qint32>& keys)
{
    std::vector<qint32> unique;
    unique.reserve(keys.size());
    // The first occurrence wins and the order is kept: keys {5, 3, 5, 7} become {5, 3, 7}, so
    // asked is 3.
    QSet<qint32> seen;
    seen.reserve(int(keys.size()));
    for (qint32 key : keys) {
        if (!seen.contains(key)) {
            seen.insert(key);
            unique.push_back(key);
        }
    }
    return Run(&unique);
}

CRecordDeleter::Result CRecordDeleter::DeleteAll()
{
    return Run(nullptr);
}

void CRecordDeleter::NoteReason(const QString& reason)
{
    // Many rows refused for the same text still give one box.
    if (!m_reasons.contains(reason))
        m_reasons.append(reason);
}

CRecordDeleter::Result CRecordDeleter::Run(const std::vector<qint32>* keys)
{
    m_reasons.clear();
    m_bOpenFailed = false;
    Result result;
    // For DeleteAll, asked starts at 0 and is later set from the whole-table statement or from the
    // walk.
    result.asked = keys ? int(keys->size()) : 0;
    std::vector<qint32> deleted;
    bool all = false;
    {
        BusyFlag busy(busyFlag, waitCursor);

        QString error;
        CDatabase* database = m_set.m_pDatabase;
        if (!database || !database->Connection(&error).isOpen()) {
            m_bOpenFailed = true;
            result.stopped = true;
        } else {
            try {
                // The whole table in one statement first; a record that is
                // refused undoes that statement, and the walk below deletes
                // what can be deleted.
                if (!keys) {
                    CTransaction transaction(database);
                    try {
                        if (beforeDelete)
                            beforeDelete(nullptr);
                        // Both counts take the statement's row count; a failed commit or a throw
                        // resets them to 0 so the walk below recounts.
                        result.asked = result.deleted = CBulkWriter(m_set).DeleteAllRows();
                        if (cleanUp)
                            cleanUp(nullptr);
                        all = transaction.Commit();
                        if (!all)
                            result.asked = result.deleted = 0;
                    } catch (const CDBException&) {
                        result.asked = result.deleted = 0;
                    }
                }
                if (!all) {
                    std::vector<qint32> allKeys;
                    // After a failed whole-table attempt the keys are read from the table, so the
                    // walk covers rows no cache shows.
                    if (!keys && !m_set.ReadKeys(&allKeys))
                        throw CDBException(m_set.GetLastError());
                    const std::vector<qint32>& walk = keys ? *keys : allKeys;
                    result.asked = int(walk.size());
                    CTransaction transaction(database);
                    if (beforeDelete)
                        beforeDelete(&walk);
                    deleted = CBulkWriter(m_set).DeleteKeys(walk, [this](qint32, const QString& reason) { NoteReason(reason); });
                    if (cleanUp && !deleted.empty())
                        cleanUp(&deleted);
                    // A failed commit becomes an exception, so the catch treats it like any undone
                    // command.
                    if (!transaction.Commit())
                        throw CDBException(transaction.GetError());
                    result.deleted = int(deleted.size());
                }
            } catch (const CDBException& e) {
                // Undone as a whole (the transaction's scope rolled it back).
                NoteReason(e.m_strError);
                result.deleted = 0;
                result.stopped = true;
                all = false;
                deleted.clear();
            }
        }
        // Example: 10 asked and 7 deleted gives 3 failed; after the catch deleted is 0, so every
        // asked record counts as failed.
        result.failed = result.asked - result.deleted;

        // A committed whole-table delete clears the caches whole, and a walk without failure
        // passes exactly the deleted keys. Any other outcome re-reads, except when the database
        // could not be opened, where nothing is re-read.
        if (all && updateCaches) {
            updateCaches(nullptr);
        } else if (result.failed == 0 && !result.stopped && updateCaches) {
            QSet<qint32> gone;
            gone.reserve(int(deleted.size()));
            for (qint32 key : deleted)
                gone.insert(key);
            updateCaches(&gone);
        } else if (!m_bOpenFailed && reread) {
            reread();
        }
        if (refill)
            refill();
    }
    // Runs after busy's destructor, so the cursor is off and the view refilled before any box
    // appears.
    Report(result);
    return result;
}

void CRecordDeleter::Report(const Result& result) const
{
    if (m_bOpenFailed) {
        CNotice::ShowOpenFailure();
        return;
    }
    for (const QString& reason : m_reasons) {
        // An empty reason is the not-found case, shown with the text given to the constructor.
        if (reason.isEmpty())
            CNotice::ShowNotice(m_nNotFound);
        else
            CNotice::ShowDatabaseError(reason);
    }
    // Only for commands of more than one record; with one record its reason box already tells the
    // failure.
    if (result.failed > 0 && result.asked > 1)
        CNotice::ShowCount(300, result.failed);
}
