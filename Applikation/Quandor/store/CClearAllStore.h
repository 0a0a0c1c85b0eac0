#pragma once

#include <QStringList>

class CFerrold_Handler;

// Clear-all's rule: every reader, event, person, transponder and time
// schema goes, the built-in full-access schema (under either name) and the
// online table stay. Each table is emptied in a transaction of its own, with
// one statement: wholly, or after a database failure left as it was. A
// table that cannot be read stops the walk, the tables after it are kept.
class CClearAllStore
{
public:
    struct Outcome
    {
        QStringList refused; // the database's words for each table it kept
        bool unreadable = false;
    };

    static Outcome Clear(CFerrold_Handler& db);
    // Re-reads the caches of the tables Clear works on, whatever it emptied
    // (after its outcome is told: a failing re-read says so itself).
    static void Reread(CFerrold_Handler& db);
};
