#include "CRestoreCandidate.h"

#include "CFerrold_Schema.h"
#include "CLanguageHandler.h"
#include "CtblZeitschema.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <atomic>

namespace {

QString say(const CLanguageHandler* language, unsigned int number)
{
    return CLanguageHandler::TextOf(language, number);
}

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
QString headerFault(const QString& path, const CLanguageHandler* language)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return say(language, 416).arg(path, file.errorString());
    if (file.size() == 0)
        return say(language, 410);
    const QByteArray header = file.read(kHeaderSize);
    if (header.size() < kHeaderSize || !header.startsWith(QByteArray(kSqliteHeader, sizeof kSqliteHeader)))
        return say(language, 411);
    quint32 pageSize = bigEndian(header, 16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    // The page count in the header holds only when written by a version
    // that keeps it (the two counters agree).
    if (bigEndian(header, 24, 4) == bigEndian(header, 92, 4)) {
        const qint64 expected = qint64(pageSize) * bigEndian(header, 28, 4);
        if (file.size() < expected)
            return say(language, 412).arg(file.size()).arg(expected);
    }
    return QString();
}

// A journal beside the file holds the old state of a change that was broken
// off (its program was stopped while writing): the file is whole only once
// that change is undone, which writes to the file.
QString journalFault(const QString& path, const CLanguageHandler* language)
{
    if (!CFerrold_Schema::HasBrokenOffChange(path))
        return QString();
    return say(language, 413).arg(path + QStringLiteral("-journal"));
}

// The driver's words when it could only read the file by changing it: they
// speak of a read-only database and would be taken for the live one.
QString inPlainWords(const QString& fault, const CLanguageHandler* language)
{
    if (!fault.contains(QLatin1String("readonly database"), Qt::CaseInsensitive))
        return fault;
    return say(language, 414);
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

QString schemaFault(QSqlQuery& query, const CLanguageHandler* language)
{
    if (!query.exec(QStringLiteral("SELECT strBezeichnung FROM tblZeitschema ORDER BY ID_Zeitschema")))
        return query.lastError().text();
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    constexpr int group = CtblZeitschema::kRowsPerSchema;
    if (names.size() % group != 0)
        return say(language, 417).arg(names.size());
    bool fullAccess = false;
    for (int i = 0; i < names.size(); i += group) {
        for (int k = 1; k < group; ++k) {
            if (names[i + k] != names[i])
                return say(language, 418)
                    .arg(i + 1)
                    .arg(i + group)
                    .arg(names[i], names[i + k]);
        }
        if (CtblZeitschema::IsFullAccessName(names[i]))
            fullAccess = true;
    }
    if (!fullAccess)
        return say(language, 419);
    return QString();
}

// Every stored text is read as text; a NULL would be an empty name that no
// lookup by name finds.
QString nullTextFault(QSqlQuery& query, const CLanguageHandler* language)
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
                return say(language, 420)
                    .arg(QLatin1String(table), column)
                    .arg(count);
        }
    }
    return QString();
}

// What the file's own tables and objects tell.
QString tableFault(const QString& path, const CLanguageHandler* language)
{
    QString fault;
    if (!CFerrold_Schema::IsDatabaseFile(path, &fault, language))
        return fault.isEmpty() ? say(language, 421) : fault;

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
            return say(language, 422).arg(triggers.join(QStringLiteral(", ")));
        const QStringList views = objectsOfType(query, "view", &error);
        if (!error.isEmpty())
            return error;
        if (!views.isEmpty())
            return say(language, 423).arg(views.join(QStringLiteral(", ")));
        fault = schemaFault(query, language);
        if (fault.isEmpty())
            fault = nullTextFault(query, language);
    }
    return fault;
}

} // namespace

QString CRestoreCandidate::Fault(const QString& path, const CLanguageHandler* language)
{
    if (!QFileInfo(path).isFile())
        return say(language, 415).arg(path);
    QString fault = headerFault(path, language);
    if (fault.isEmpty())
        fault = journalFault(path, language);
    if (fault.isEmpty())
        fault = inPlainWords(tableFault(path, language), language);
    return fault;
}
