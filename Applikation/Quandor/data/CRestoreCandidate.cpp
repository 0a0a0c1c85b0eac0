#include "CRestoreCandidate.h"

#include "CFerrold_Schema.h"
#include "CtblZeitschema.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <atomic>

namespace {

constexpr char kSqliteHeader[] = "SQLite format 3";
constexpr int kHeaderSize = 100;

quint32 bigEndian(const QByteArray& bytes, int at, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// What the first bytes tell before any database code reads the file: an
// empty file would be taken for an empty new database, and a cut-off one
// may only show as damage on pages nobody reads during the checks.
QString headerFault(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("\"%1\" cannot be read: %2").arg(path, file.errorString());
    if (file.size() == 0)
        return QStringLiteral("The file is empty.");
    const QByteArray header = file.read(kHeaderSize);
    if (header.size() < kHeaderSize || !header.startsWith(QByteArray(kSqliteHeader, sizeof kSqliteHeader)))
        return QStringLiteral("The file is no database file (it holds text or data of another kind).");
    quint32 pageSize = bigEndian(header, 16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    // The page count in the header holds only when written by a version
    // that keeps it (the two counters agree).
    if (bigEndian(header, 24, 4) == bigEndian(header, 92, 4)) {
        const qint64 expected = qint64(pageSize) * bigEndian(header, 28, 4);
        if (file.size() < expected)
            return QStringLiteral("The file is cut short: it holds %1 of its %2 bytes.").arg(file.size()).arg(expected);
    }
    return QString();
}

// A journal beside the file holds the old state of a change that was broken
// off (its program was stopped while writing): the file is whole only once
// that change is undone, which writes to the file. The database library
// counts a journal whose first byte is not zero.
QString journalFault(const QString& path)
{
    const QString journal = path + QStringLiteral("-journal");
    QFile file(journal);
    if (!file.exists())
        return QString();
    char first = 0;
    if (file.open(QIODevice::ReadOnly) && (file.read(&first, 1) != 1 || first == 0))
        return QString();
    return QStringLiteral("Beside it lies \"%1\", the journal of a change to the file that was broken off. The file "
                          "is whole only once that change is undone, and a restore does not change the chosen file. "
                          "Copy both files together into another folder and open the copy there once with an SQLite "
                          "tool (such as sqlite3), which undoes the change; then restore the copy.")
        .arg(journal);
}

// The driver's words when it could only read the file by changing it: they
// speak of a read-only database and would be taken for the live one.
QString inPlainWords(const QString& fault)
{
    if (!fault.contains(QLatin1String("readonly database"), Qt::CaseInsensitive))
        return fault;
    return QStringLiteral("The file can only be read once something beside it has been written into it (a change "
                          "that was broken off, or a log of changes), and a restore does not change the chosen file.");
}

// A read-only connection of its own, gone with the object.
class Connection
{
public:
    explicit Connection(const QString& path)
        : m_name(QStringLiteral("restore-candidate-%1").arg(++s_serial))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
    }
    ~Connection() { QSqlDatabase::removeDatabase(m_name); }
    QSqlDatabase Get() const { return QSqlDatabase::database(m_name, false); }

private:
    static inline std::atomic<int> s_serial{0};
    QString m_name;
};

// The names of the objects of one kind ("trigger", "view").
QStringList objectsOfType(QSqlQuery& query, const char* type, QString* error)
{
    QStringList names;
    query.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? ORDER BY name"));
    query.addBindValue(QLatin1String(type));
    if (!query.exec())
        *error = query.lastError().text();
    while (query.next())
        names << query.value(0).toString();
    return names;
}

QString schemaFault(QSqlQuery& query)
{
    if (!query.exec(QStringLiteral("SELECT strBezeichnung FROM tblZeitschema ORDER BY ID_Zeitschema")))
        return query.lastError().text();
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    constexpr int group = CtblZeitschema::kRowsPerSchema;
    if (names.size() % group != 0)
        return QStringLiteral("The time-schema table holds %1 rows, not whole schemas of four rows each.")
            .arg(names.size());
    bool fullAccess = false;
    for (int i = 0; i < names.size(); i += group) {
        for (int k = 1; k < group; ++k) {
            if (names[i + k] != names[i])
                return QStringLiteral("The time-schema rows %1 to %2 do not belong to one schema (\"%3\", \"%4\").")
                    .arg(i + 1)
                    .arg(i + group)
                    .arg(names[i], names[i + k]);
        }
        if (CtblZeitschema::IsFullAccessName(names[i]))
            fullAccess = true;
    }
    if (!fullAccess)
        return QStringLiteral("The time-schema table lacks the built-in full-access schema.");
    return QString();
}

// Every stored text is read as text; a NULL would be an empty name that no
// lookup by name finds.
QString nullTextFault(QSqlQuery& query)
{
    for (const char* table : CFerrold_Schema::TableNames) {
        if (!query.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(QLatin1String(table))))
            return query.lastError().text();
        QStringList texts;
        while (query.next()) {
            if (!query.value(2).toString().contains(QLatin1String("INT"), Qt::CaseInsensitive))
                texts << query.value(1).toString();
        }
        for (const QString& column : texts) {
            if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM \"%1\" WHERE \"%2\" IS NULL")
                                .arg(QLatin1String(table), column))
                || !query.next())
                return query.lastError().text();
            if (const qlonglong count = query.value(0).toLongLong())
                return QStringLiteral("The column %2 of the table %1 holds %3 rows without a text (NULL).")
                    .arg(QLatin1String(table), column)
                    .arg(count);
        }
    }
    return QString();
}

// What the file's own tables and objects tell.
QString tableFault(const QString& path)
{
    QString fault;
    if (!CFerrold_Schema::IsDatabaseFile(path, &fault))
        return fault.isEmpty() ? QStringLiteral("The file is no database of this program.") : fault;

    Connection connection(path);
    {
        QSqlDatabase db = connection.Get();
        if (!db.isOpen())
            return db.lastError().text();
        QSqlQuery query(db);
        QString error;
        // Run inside the program's database, a trigger of the file would act
        // on every change the operator makes, behind the screen's back.
        const QStringList triggers = objectsOfType(query, "trigger", &error);
        if (!error.isEmpty())
            return error;
        if (!triggers.isEmpty())
            return QStringLiteral("The file holds triggers (%1); a database of this program holds none.")
                .arg(triggers.join(QStringLiteral(", ")));
        const QStringList views = objectsOfType(query, "view", &error);
        if (!error.isEmpty())
            return error;
        if (!views.isEmpty())
            return QStringLiteral("The file holds views (%1); a database of this program holds none.")
                .arg(views.join(QStringLiteral(", ")));
        fault = schemaFault(query);
        if (fault.isEmpty())
            fault = nullTextFault(query);
    }
    return fault;
}

} // namespace

QString CRestoreCandidate::Fault(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return QStringLiteral("\"%1\" is no readable file.").arg(path);
    QString fault = headerFault(path);
    if (fault.isEmpty())
        fault = journalFault(path);
    if (fault.isEmpty())
        fault = inPlainWords(tableFault(path));
    return fault;
}
