/*
 * Reads transponders' strLeser_IDS lists as stored, selected by key or by readers' digits. It runs
 * the caller's Change on each list and writes back, in one bulk update, only the rows whose text
 * differs. Each method opens its own CtblTransponder set with an empty cache on the given
 * connection, so this PC's transponder cache is neither read nor changed. Read failures throw
 * CDBException with the set's last error, and the caller's transaction decides whether the writes
 * stay.
 */
#include "CStoredReaderLists.h"

#include "CBulkWriter.h"
#include "CDBException.h"
#include "CFieldExchange.h"
#include "CtblTransponder.h"

CStoredReaderLists::CStoredReaderLists(CDatabase* database)
    : m_database(database)
{
}

CStoredReaderLists::Written CStoredReaderLists::ChangeKeys(const QList<qint32>& keys, const Change& change)
{
    if (keys.isEmpty())
        return {};
    CtblTransponder set(nullptr, m_database, CFerrold_Base::EmptyCache{});
    std::vector<std::pair<qint32, QString>> stored;
    if (!CBulkWriter(set).ReadForWrite(QStringLiteral("strLeser_IDS"), &stored, &keys))
        throw CDBException(set.GetLastError());
    return Apply(stored, change);
}

CStoredReaderLists::Written CStoredReaderLists::ChangeNaming(const QSet<qint32>& readers, const Change& change)
{
    // Only a list holding a reader's digits can name it; the list's own
    // rules then decide ("17" holds "7" but names reader 17).
    QStringList digits;
    for (qint32 reader : readers) {
        // IDs of 0 or below are dropped; when none remain, nothing is read or written.
        if (reader > 0)
            digits << QString::number(reader);
    }
    if (digits.isEmpty())
        return {};
    digits.sort();
    CtblTransponder set(nullptr, m_database, CFerrold_Base::EmptyCache{});
    std::vector<std::pair<qint32, QString>> stored;
    if (!CBulkWriter(set).ReadForWriteContaining(QStringLiteral("strLeser_IDS"), &stored, digits))
        throw CDBException(set.GetLastError());
    return Apply(stored, change);
}

CStoredReaderLists::Written CStoredReaderLists::Apply(const std::vector<std::pair<qint32, QString>>& stored,
                                                      const Change& change)
{
    Written written;
    std::vector<std::pair<qint32, QVariant>> values;
    for (const auto& [key, list] : stored) {
        const QString after = change(key, list);
        // An unchanged list keeps its stored text and is not written.
        if (after == list)
            continue;
        // Both vectors get the same pairs: written is returned to the caller in read order, and
        // values is bound to the update.
        written.emplace_back(key, after);
        values.emplace_back(key, after);
    }
    if (!values.empty()) {
        CtblTransponder set(nullptr, m_database, CFerrold_Base::EmptyCache{});
        CBulkWriter(set).UpdateRowsByKey(QStringLiteral("strLeser_IDS"), values);
    }
    return written;
}

std::vector<std::pair<QString, qint32>> CStoredReaderLists::KeysOfNumbers(const QStringList& numbers)
{
    std::vector<std::pair<QString, qint32>> keys;
    if (numbers.isEmpty())
        return keys;
    CtblTransponder set(nullptr, m_database, CFerrold_Base::EmptyCache{});
    // Numbers are bound in chunks of CRecordset::kChunk so no statement carries more placeholders
    // than that. If kChunk were 100, 250 numbers would run the loop from 0, 100 and 200.
    for (qsizetype from = 0; from < numbers.size(); from += CRecordset::kChunk) {
        const QStringList chunk = numbers.mid(from, CRecordset::kChunk);
        QList<QVariant> bound;
        for (const QString& number : chunk)
            bound << number;
        QStringList marks;
        // One placeholder per number in this chunk, joined with commas into the IN list.
        marks.fill(QStringLiteral("?"), chunk.size());
        // Bound in this order: ID, number, person, schema, readers, index, mark.
        if (!set.ReadRows(QStringLiteral("SELECT * FROM \"tblTransponder\" WHERE \"strTransponderNummer\" IN (%1) "
                                         "ORDER BY \"ID_Transponder\"")
                              .arg(marks.join(QStringLiteral(", "))),
                          [&](const QVariant* values) {
                              // Column 1 is the number and column 0 the key, as the bound order
                              // above states; a number held by several rows yields one pair per
                              // row.
                              keys.emplace_back(CFieldExchange::ToText(values[1]), CFieldExchange::ToLong(values[0]));
                          },
                          bound))
            throw CDBException(set.GetLastError());
    }
    return keys;
}
