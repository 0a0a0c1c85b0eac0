#pragma once

#include "CFerrold_Schema.h"
#include "CSafeFile.h"

#include <QString>

class CAppContext;
class CLanguageHandler;

// Backup and restore of the database file. A backup copies the file to a
// file the user names. A restore checks that the chosen file is a database
// of this program with nothing of its own that runs (CRestoreCandidate),
// closes every connection, keeps a safety copy of the
// current file when the user wants one, puts the chosen file in place
// through a temporary file, checked again and with the old file's journals
// removed before the rename, and opens the database again; the
// program is never left without a database, and a failure leaves the
// database as it was. A data source without a file (an ODBC server) has
// nothing to copy: both are refused.
class CDatabaseBackup
{
public:
    CDatabaseBackup(CAppContext& context, CLanguageHandler* language);

    void OnDatabaseBackup();
    void OnDatabaseRestore();

    // "Backup_Vondral Manager_<stamp>" (German) or "Backup_Kestrav Manager_<stamp>".
    static QString BackupName(bool german, const QString& stamp);
    // Beside the database: its path less the last four characters, then
    // "_Backup_", the stamp and ".mdb".
    static QString SafetyCopyPath(const QString& databasePath, const QString& stamp);

    // A backup or restore that was killed leaves its temporary copy beside
    // the file it was writing and its snapshot folder in the temporary
    // folder; both carry the writer's process number. Removes those of
    // processes of this PC that no longer run, beside "besideFile" (empty:
    // none), beside the target of every copy that was killed (kept in the
    // settings while a copy runs) and in the temporary folder; the number
    // removed.
    static int RemoveLeftovers(const QString& besideFile);
    // Where a copy takes its consistent state of the database.
    static QString SnapshotFolderTemplate();
    // Copies the database file "from" to "to" as one consistent state, put
    // in place only once complete and passed by the check. While it runs,
    // the settings name its target, for RemoveLeftovers after a kill.
    static bool CopyDatabase(const QString& from, CFerrold_Schema::Owner owner, const QString& to, QString* error,
                             const CSafeFile::Check& check, const CLanguageHandler* language = nullptr);

private:
    QString Text(unsigned int number) const;
    // The busy window's text: what goes on, and to wait.
    QString Busy(unsigned int number) const;
    CSafeFile::Check WholeDatabase() const;
    // What the operator is told of a copy of the database that failed.
    QString WhyNotCopied(const QString& database, const QString& error) const;
    // The database file, or an empty text (reported) when the data source
    // has none.
    QString DatabaseFile(bool mustExist) const;
    QString ChooseFile(bool save, bool german, const QString& proposedName) const;

    CAppContext& m_context;
    CLanguageHandler* m_pLanguage;
};
