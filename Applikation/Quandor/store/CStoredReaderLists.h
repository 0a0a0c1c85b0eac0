#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <utility>
#include <vector>

class CDatabase;

// Changes of transponders' reader lists as they are stored, for every store
// that adds a reader to a list or takes one out of it.
//
// This PC's cache may be older than the table: another PC may have added or
// withdrawn a reader on the same transponder since. So a store decides from
// its cache only which rows it changes and how (this reader in, this reader
// out), and the change is applied here to the list as stored, read inside
// the caller's transaction: on a server the rows stay locked until it ends,
// so a writer that changes them meanwhile waits (a file is locked whole by
// the transaction). Another PC's readers therefore stay in every list.
//
// Everything runs on the calling thread's connection, inside its
// transaction, and throws CDBException with the database's text.
class CStoredReaderLists
{
public:
    // A row's new list from its stored one.
    using Change = std::function<QString(qint32 key, const QString& stored)>;
    // The rows written, with their new lists, in key order.
    using Written = std::vector<std::pair<qint32, QString>>;

    explicit CStoredReaderLists(CDatabase* database);

    // The rows with these keys (a row gone meanwhile is left out).
    Written ChangeKeys(const QList<qint32>& keys, const Change& change);
    // Every row whose list may name one of these readers.
    Written ChangeNaming(const QSet<qint32>& readers, const Change& change);
    // The keys of the rows that hold these numbers as stored now, by
    // number, in key order: a number another PC stored since this PC read
    // its cache is not added a second time.
    std::vector<std::pair<QString, qint32>> KeysOfNumbers(const QStringList& numbers);

private:
    Written Apply(const std::vector<std::pair<qint32, QString>>& stored, const Change& change);

    CDatabase* m_database;
};
