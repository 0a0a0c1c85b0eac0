#pragma once

#include <QSet>
#include <QtGlobal>

#include <vector>

class CFerrold_Handler;

// What deleting readers takes along: their events (deleted, or kept without
// a reader) and their IDs in the transponders' reader lists. It runs inside
// the transaction that deletes the readers, after their rows went, so a
// reader the database keeps keeps its events and assignments too.
//
// The lists are read as stored inside that transaction (on a server the
// rows stay locked until it ends): a reader another PC adds to the same
// transponder meanwhile stays in its list.
class CReaderCascade
{
public:
    CReaderCascade(CFerrold_Handler& db, bool removeEvents);

    // The readers with these IDs; database and caches together (a rollback
    // re-reads the caches). Throws CDBException.
    void Apply(const QSet<qint32>& deleted);
    // Every reader: the database alone, inside the transaction; the caches
    // follow with ApplyAllToCaches once it is committed.
    void ApplyAll();
    void ApplyAllToCaches();

private:
    CFerrold_Handler& m_db;
    bool m_removeEvents;
};
