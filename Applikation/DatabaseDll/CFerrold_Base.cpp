/*
 * Common base of the table recordsets: it reads a whole table in key order through a row callback,
 * and it applies bulk deletes and updates inside a transaction. After each committed write it
 * mirrors the change into the in-memory cache. Every write goes through Bulk, which begins a
 * transaction, runs the SQL writer, commits and only then updates the cache. When that write sits
 * inside a caller's enclosing transaction, m_cacheTransaction records its serial. A later rollback
 * of that transaction makes OnTransactionRolledBack re-read the table, and a fresh ReadTable
 * clears the mark.
 */
#include "CFerrold_Base.h"

#include "CBulkWriter.h"
#include "CDatabase.h"
#include "CFerrold_Reporter.h"
#include "CLanguageHandler.h"
#include "CTransaction.h"

#include <QSqlDatabase>

namespace {

// Another writer deleted the row meanwhile.
constexpr unsigned int kRowGoneText = 447;

} // namespace

CFerrold_Base::CFerrold_Base(CLanguageHandler* pLanguage, CDatabase* pDatabase)
    : CRecordset(pDatabase)
    , m_pLanguage(pLanguage)
{
}

CFerrold_Base::~CFerrold_Base() = default;

void CFerrold_Base::CloseRecordset()
{
    // Guarded by IsOpen so Close is never called on a recordset that is not open.
    if (IsOpen())
        Close();
}

QString CFerrold_Base::GetDefaultConnect()
{
    return QStringLiteral("ODBC;DSN=Quandor");
}

QString CFerrold_Base::GetDefaultSQL()
{
    return QString();
}

void CFerrold_Base::DoFieldExchange(CFieldExchange*)
{
}

// Returns 1 when at least one row was read, and 0 both for an empty table and for a failure.
// m_lastReadFailed tells these two apart, and CFerrold_Handler checks it. onRow is called once per
// row, in key order.
int CFerrold_Base::ReadTable(const std::function<void(const CRowView&)>& onRow)
{
    // A fresh read matches the database, so no pending transaction can leave the cache showing
    // undone writes any more.
    m_cacheTransaction = 0;
    int rows = 0;
    bool ok = false;
    QString error;
    // Without a database the default QSqlDatabase is not open, so the read is skipped and counts
    // as failed.
    QSqlDatabase db = m_pDatabase ? m_pDatabase->Connection(&error) : QSqlDatabase();
    if (db.isOpen()) {
        // No DISTINCT: every row carries its table's key, so it would drop
        // nothing, yet a database server sorts every row by every column to
        // learn that (a fifth of the events' load, spilled to disk).
        const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                .arg(SelectList(db), QuotedTable(db),
                                     QuotedColumn(db, Fields().Bindings().front().column));
        // ReadRows reports success separately; rows counts only the rows handed on to onRow.
        ok = ReadRows(sql, [&](const CRowView& row) {
            onRow(row);
            ++rows;
        });
    }
    // Set on every call, so a later good read clears an earlier failure.
    m_lastReadFailed = !ok;
    // On failure the text comes from GetLastError when the connection opened or there is no
    // database, else from the connection's own error. Nothing is reported for a source already
    // marked unusable.
    if (!ok) {
        // A data source found unusable at start was reported once already.
        if (!m_pDatabase || m_pDatabase->IsUsable())
            CFerrold_Reporter::Report(db.isOpen() || !m_pDatabase ? GetLastError() : error,
                                      CFerrold_Reporter::Icon::None);
        return 0;
    }
    return rows > 0 ? 1 : 0;
}

template <class Write, class Follow>
long CFerrold_Base::Bulk(Write write, Follow follow)
{
    // A failed begin or commit throws CDBException with the transaction's error before the cache
    // is touched, so the cache follows only committed writes.
    CTransaction transaction(m_pDatabase);
    if (!transaction.IsActive())
        throw CDBException(transaction.GetError());
    // An exception from write, as UpdateKey throws, skips Commit and follow alike.
    const long changed = write();
    if (!transaction.Commit())
        throw CDBException(transaction.GetError());
    follow();
    // Inside the caller's transaction the cache now shows writes that may
    // still be undone.
    if (m_pDatabase->InTransaction())
        m_cacheTransaction = m_pDatabase->TransactionSerial();
    return changed;
}

long CFerrold_Base::DeleteWhere(const QString& column, const QVariant& value)
{
    return DeleteWhere(column, QList<QVariant>{value});
}

long CFerrold_Base::DeleteWhere(const QString& column, const QList<QVariant>& values)
{
    // The cache update needs the column index, resolved here once; the writer works by column
    // name.
    const int index = ColumnIndex(column);
    return Bulk([&] { return CBulkWriter(*this).DeleteRows(column, values); }, [&] { CacheRemoveWhere(index, values); });
}

long CFerrold_Base::DeleteWhereKeys(const QList<qint32>& keys)
{
    QList<QVariant> values;
    values.reserve(keys.size());
    for (qint32 key : keys)
        values << QVariant(key);
    // The first binding is the key column, so this deletes by key.
    return DeleteWhere(Fields().Bindings().front().column, values);
}

long CFerrold_Base::UpdateColumnsWhere(const QString& column, const QVariant& value, const Assignments& assignments)
{
    return UpdateColumnsWhere(column, QList<QVariant>{value}, assignments);
}

long CFerrold_Base::UpdateColumnsWhere(const QString& column, const QList<QVariant>& values, const Assignments& assignments)
{
    const int index = ColumnIndex(column);
    // Assignments name columns, but the cache needs their indexes, mapped here in the same order.
    CColumnValues byIndex;
    for (const auto& a : assignments)
        byIndex.emplace_back(ColumnIndex(a.first), a.second);
    return Bulk([&] { return CBulkWriter(*this).UpdateRows(column, values, assignments); },
                [&] { CacheAssignWhere(index, values, byIndex); });
}

long CFerrold_Base::UpdateColumnsWhereKeys(const QList<qint32>& keys, const Assignments& assignments)
{
    QList<QVariant> values;
    values.reserve(keys.size());
    for (qint32 key : keys)
        values << QVariant(key);
    return UpdateColumnsWhere(Fields().Bindings().front().column, values, assignments);
}

long CFerrold_Base::UpdateEachByKey(const QString& column, const std::vector<std::pair<qint32, QVariant>>& values)
{
    const int index = ColumnIndex(column);
    return Bulk([&] { return CBulkWriter(*this).UpdateRowsByKey(column, values); },
                [&] {
                    // In the order given, so the last value of a key stays.
                    QList<QVariant> key{QVariant()};
                    // One key list and one assignment are reused for every pair. Column index 0
                    // stands for the key column, so each pass changes the cached rows whose key
                    // equals rowKey.
                    CColumnValues assignment{{index, QVariant()}};
                    for (const auto& [rowKey, value] : values) {
                        key[0] = rowKey;
                        assignment.front().second = value;
                        CacheAssignWhere(0, key, assignment);
                    }
                });
}

void CFerrold_Base::UpdateKey(qint32 key, const Assignments& assignments)
{
    const QString keyColumn = Fields().Bindings().front().column;
    CColumnValues byIndex;
    for (const auto& a : assignments)
        byIndex.emplace_back(ColumnIndex(a.first), a.second);
    const QList<QVariant> values{QVariant(key)};
    Bulk(
        [&] {
            const long changed = CBulkWriter(*this).UpdateRows(keyColumn, values, assignments);
            // Zero changed rows means the key is gone. Throwing here stops Bulk before Commit, so
            // the cache keeps its row and the caller gets the row-gone text with key and table
            // name.
            if (changed == 0)
                throw CDBException(CLanguageHandler::TextOf(m_pLanguage, kRowGoneText).arg(key).arg(TableName()));
            return changed;
        },
        [&] { CacheAssignWhere(0, values, byIndex); });
}

void CFerrold_Base::OnTransactionRolledBack(quint64 transaction)
{
    CRecordset::OnTransactionRolledBack(transaction);
    // Only a rollback of the very transaction whose writes the cache already shows triggers a
    // re-read; 0 means no such transaction.
    if (m_cacheTransaction != 0 && m_cacheTransaction == transaction)
        _Requery();
}
