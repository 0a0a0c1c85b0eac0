#include "CDatabaseBackup.h"

#include "CAppContext.h"
#include "CBusyScope.h"
#include "CBusyWindow.h"
#include "CDatabase.h"
#include "CFerrold_Handler.h"
#include "CFerrold_Schema.h"
#include "CFileChooser.h"
#include "CFileNameRule.h"
#include "CLanguageHandler.h"
#include "CRegistryKey.h"
#include "CRestoreCandidate.h"
#include "CSafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

namespace {

constexpr unsigned int kCopyFailedText = 218;
constexpr unsigned int kSafetyCopyQuestion = 221;
constexpr unsigned int kRestoreFailedText = 222;
constexpr unsigned int kReplaceText = 249;
constexpr unsigned int kNotADatabaseText = 250;
constexpr unsigned int kNoDatabaseFileText = 251;
constexpr unsigned int kBrokenOffChangeText = 433;
constexpr unsigned int kBackingUpText = 443;
constexpr unsigned int kRestoringText = 444;
constexpr unsigned int kPleaseWaitText = 104;

void storeBackupPath(const QString& path)
{
    CRegistryKey().WriteString(CRegistryKey::CurrentUser, QLatin1String(kProgramKey), QStringLiteral("BackupPath"),
                               path);
}

// A copy is written beside a file of the operator's choosing: while it
// runs, its target is kept in the settings under the process's number, so
// a start after a killed copy finds that folder, wherever it lies.
const QString kUnfinishedKey = QLatin1String(kProgramKey) + QStringLiteral("\\UnfinishedCopies");

class CopyUnderWay
{
public:
    explicit CopyUnderWay(const QString& target)
        : m_name(QString::number(QCoreApplication::applicationPid()))
    {
        CRegistryKey().WriteString(CRegistryKey::CurrentUser, kUnfinishedKey, m_name, target);
    }
    ~CopyUnderWay()
    {
        if (CRegistryKey::Handle key = CRegistryKey().Open(CRegistryKey::CurrentUser, kUnfinishedKey))
            key->remove(m_name);
    }
    CopyUnderWay(const CopyUnderWay&) = delete;
    CopyUnderWay& operator=(const CopyUnderWay&) = delete;

private:
    QString m_name;
};

// What killed copies left beside their targets; a copy that still runs
// (another instance on this PC) keeps its entry.
int removeUnfinishedCopies()
{
    int removed = 0;
    CRegistryKey::Handle key = CRegistryKey().Open(CRegistryKey::CurrentUser, kUnfinishedKey);
    if (!key)
        return 0;
    for (const QString& name : key->childKeys()) {
        const qint64 pid = name.toLongLong();
        if (pid == QCoreApplication::applicationPid() || CSafeFile::ProcessRuns(pid))
            continue;
        removed += CSafeFile::RemoveStale(key->value(name).toString());
        key->remove(name);
    }
    return removed;
}

bool sameFile(const QString& a, const QString& b)
{
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}


// A journal or log beside the database belongs to the file it replaces, and
// would be played into the restored one: each goes before the new file
// takes its place, or the restore is refused. The journal goes last, so a
// refusal never leaves the kept file without it.
bool removeLeftovers(const QString& database, QString* reason, const CLanguageHandler* language)
{
    for (const char* suffix : {"-shm", "-wal", "-journal"}) {
        const QString path = database + QLatin1String(suffix);
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            continue;
        QFile file(path);
        if (!file.remove()) {
            *reason = CLanguageHandler::TextOf(language, 432).arg(path, file.errorString());
            return false;
        }
    }
    return true;
}

} // namespace

CDatabaseBackup::CDatabaseBackup(CAppContext& context, CLanguageHandler* language)
    : m_context(context)
    , m_pLanguage(language)
{
}

QString CDatabaseBackup::Text(unsigned int number) const
{
    return m_pLanguage ? m_pLanguage->GetLangItem(number) : QString();
}

QString CDatabaseBackup::Busy(unsigned int number) const
{
    return QStringLiteral("\n") + Text(number) + QStringLiteral("\n") + Text(kPleaseWaitText);
}

CSafeFile::Check CDatabaseBackup::WholeDatabase() const
{
    // A copy is kept only when it opens as an intact database with the six tables.
    return [language = m_pLanguage](const QString& written, QString* reason) {
        return CFerrold_Schema::IsDatabaseFile(written, reason, language);
    };
}

QString CDatabaseBackup::WhyNotCopied(const QString& database, const QString& error) const
{
    // Only undoing the broken-off change makes the file readable, and that
    // needs the right to write where it lies: the driver would only speak
    // of a read-only database.
    if (CFerrold_Schema::HasBrokenOffChange(database) && error.contains(QLatin1String("readonly database"), Qt::CaseInsensitive))
        return Text(kBrokenOffChangeText).arg(database + QStringLiteral("-journal"));
    return error;
}

QString CDatabaseBackup::BackupName(bool german, const QString& stamp)
{
    return (german ? QStringLiteral("Backup_Vondral Manager_") : QStringLiteral("Backup_Kestrav Manager_")) + stamp;
}

QString CDatabaseBackup::SafetyCopyPath(const QString& databasePath, const QString& stamp)
{
    return databasePath.left(databasePath.size() - 4) + QStringLiteral("_Backup_") + stamp + QStringLiteral(".mdb");
}

bool CDatabaseBackup::CopyDatabase(const QString& from, CFerrold_Schema::Owner owner, const QString& to, QString* error,
                                   const CSafeFile::Check& check, const CLanguageHandler* language)
{
    const CopyUnderWay underWay(to);
    QTemporaryDir folder(SnapshotFolderTemplate());
    if (!folder.isValid()) {
        *error = folder.errorString();
        return false;
    }
    const QString snapshot = folder.filePath(QStringLiteral("snapshot.mdb"));
    return CFerrold_Schema::WriteSnapshot(from, snapshot, owner, error, language) && CSafeFile::Copy(snapshot, to, error, check);
}

QString CDatabaseBackup::SnapshotFolderTemplate()
{
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("quandor-snapshot-%1-XXXXXX").arg(QCoreApplication::applicationPid()));
}

int CDatabaseBackup::RemoveLeftovers(const QString& besideFile)
{
    int removed = (besideFile.isEmpty() ? 0 : CSafeFile::RemoveStale(besideFile)) + removeUnfinishedCopies();
    static const QRegularExpression pattern(QStringLiteral("^quandor-snapshot-(\\d+)-[A-Za-z0-9]{6}$"));
    const QDir temp(QDir::tempPath());
    for (const QFileInfo& entry : temp.entryInfoList({QStringLiteral("quandor-snapshot-*")}, QDir::Dirs | QDir::Hidden)) {
        const QRegularExpressionMatch match = pattern.match(entry.fileName());
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        if (pid == QCoreApplication::applicationPid() || CSafeFile::ProcessRuns(pid))
            continue;
        if (QDir(entry.absoluteFilePath()).removeRecursively())
            ++removed;
    }
    return removed;
}

QString CDatabaseBackup::DatabaseFile(bool mustExist) const
{
    CFerrold_Handler* db = m_context.Database();
    const QString path = db ? db->GetAktDBPath() : QString();
    const bool embedded = db && db->GetDatabase()->GetSource().kind == CDatabase::Kind::Sqlite;
    // An embedded database whose file went missing can still be restored.
    if (path.isEmpty() || ((mustExist || !embedded) && !QFileInfo(path).isFile())) {
        CBusyScope::Show(Text(kNoDatabaseFileText), QMessageBox::Warning);
        return QString();
    }
    return path;
}

QString CDatabaseBackup::ChooseFile(bool save, bool german, const QString& proposedName) const
{
    CFileChooser::Request request;
    request.save = save;
    if (save)
        request.title = german ? QStringLiteral("Datenbank backup ...") : QStringLiteral("Database backup ...");
    else
        request.title = german ? QStringLiteral("Datenbank re-backup ...") : QStringLiteral("Database re-backup ...");
    request.folder = CFileNameRule::StartFolder(CRegistryKey().ReadString(
        CRegistryKey::CurrentUser, QLatin1String(kProgramKey), QStringLiteral("BackupPath")));
    request.proposedName = proposedName;
    request.filter = QStringLiteral("Access Dateien (*.mdb)");
    request.defaultSuffix = save ? QStringLiteral("mdb") : QString();
    const QString chosen = CFileChooser::Choose(m_context.MainWindow(), request);
    if (chosen.isEmpty())
        return QString();
    const QString path = CFileNameRule::ApplyExtension(chosen, QStringLiteral(".mdb"));
    // The dialog asked about the name it showed, not about this one.
    if (save && path != chosen && QFileInfo::exists(path)
        && !CBusyScope::ConfirmDestructive(m_pLanguage ? m_pLanguage->GetLangItem(kReplaceText).arg(path) : path))
        return QString();
    return path;
}

void CDatabaseBackup::OnDatabaseBackup()
{
    const bool german = CRegistryKey::ProgramLanguage() == 0;
    const QString stamp = CFileNameRule::StampNow();
    const QString source = DatabaseFile(true);
    if (source.isEmpty())
        return;
    const QString target = ChooseFile(true, german, BackupName(german, stamp));
    if (target.isEmpty())
        return;

    CBusyScope busy(&m_context);
    storeBackupPath(target);
    // What an earlier backup left when it was killed, beside its copy and
    // the database and in the temporary folder.
    RemoveLeftovers(target);
    RemoveLeftovers(source);
    // A backup onto the database itself would only put it at risk.
    QString error;
    bool copied = false;
    if (sameFile(source, target)) {
        error = source;
    } else {
        CBusyWindow window(m_pLanguage, Busy(kBackingUpText));
        window.Run([&] {
            copied = CopyDatabase(source, CFerrold_Schema::Owner::Program, target, &error, WholeDatabase(), m_pLanguage);
        });
    }
    if (!copied)
        CBusyScope::Show(Text(kCopyFailedText) + QStringLiteral("\n\n") + WhyNotCopied(source, error),
                         QMessageBox::Warning);
}

void CDatabaseBackup::OnDatabaseRestore()
{
    const bool german = CRegistryKey::ProgramLanguage() == 0;
    const QString stamp = CFileNameRule::StampNow();
    const QString target = DatabaseFile(false);
    if (target.isEmpty())
        return;
    const QString chosen = ChooseFile(false, german, QString());
    if (chosen.isEmpty())
        return;

    CBusyScope busy(&m_context);
    storeBackupPath(chosen);
    RemoveLeftovers(target);
    // Nothing changes before the chosen file is known to be a database of
    // this program, intact and complete.
    QString error = CRestoreCandidate::Fault(chosen, m_pLanguage);
    if (!error.isEmpty()) {
        CBusyScope::Show((m_pLanguage ? m_pLanguage->GetLangItem(kNotADatabaseText).arg(chosen) : chosen)
                             + QStringLiteral("\n\n") + error,
                         QMessageBox::Warning);
        return;
    }
    bool safetyCopy = false;
    if (QFileInfo::exists(target)) {
        const QMessageBox::StandardButton answer =
            CBusyScope::Show(Text(kSafetyCopyQuestion), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes && answer != QMessageBox::No)
            return; // the question was closed: nothing is restored
        safetyCopy = answer == QMessageBox::Yes;
    }

    // The copies are made while the database stays open and the windows
    // paint: the chosen file into a folder of its own, checked there, and
    // the safety copy. Only putting the checked copy in place needs every
    // connection closed.
    unsigned int failure = 0;
    QTemporaryDir staging(SnapshotFolderTemplate());
    const QString staged = staging.filePath(QStringLiteral("restore.mdb"));
    const bool replace = !sameFile(chosen, target);
    {
        CBusyWindow window(m_pLanguage, Busy(kRestoringText));
        window.Run([&] {
            if (safetyCopy && !CopyDatabase(target, CFerrold_Schema::Owner::Program, SafetyCopyPath(target, stamp),
                                            &error, WholeDatabase(), m_pLanguage)) {
                failure = kCopyFailedText;
                error = WhyNotCopied(target, error);
                return;
            }
            if (!replace)
                return;
            if (!staging.isValid()) {
                error = staging.errorString();
            } else if (CFerrold_Schema::WriteSnapshot(chosen, staged, CFerrold_Schema::Owner::Operator, &error,
                                                      m_pLanguage)) {
                error = CRestoreCandidate::Fault(staged, m_pLanguage);
            }
            if (!error.isEmpty())
                failure = kRestoreFailedText;
        });
        if (!failure && replace) {
            // The copy is checked as the chosen file was, in its place beside
            // the database, before it replaces anything.
            const auto verified = [&target, language = m_pLanguage](const QString& written, QString* reason) {
                *reason = CRestoreCandidate::Fault(written, language);
                return reason->isEmpty() && removeLeftovers(target, reason, language);
            };
            const CopyUnderWay underWay(target);
            m_context.CloseDatabase();
            if (!CSafeFile::Copy(staged, target, &error, verified))
                failure = kRestoreFailedText;
        }
        m_context.Database();
        m_context.ShowAllRecords();
        m_context.RebuildTree();
    }
    if (failure)
        CBusyScope::Show(Text(failure) + QStringLiteral("\n\n") + error, QMessageBox::Warning);
}
