/*
 * Owns the data source and the six table recordsets. The constructor prepares the schema, reports
 * the outcome once, marks an unpreparable source unusable and then creates every table on the
 * shared CDatabase. Tables are addressed by number 0 to 5 through Table, and both re-read calls
 * report a failed read with a per-table text. The destructor deletes the tables; the database,
 * held by unique_ptr, is destroyed after them.
 */
#include "CFerrold_Handler.h"

#include "CFerrold_Reporter.h"
#include "CFerrold_Schema.h"
#include "CLanguageHandler.h"
#include "CtblEvents.h"
#include "CtblLeser.h"
#include "CtblOnline.h"
#include "CtblPerson.h"
#include "CtblTransponder.h"
#include "CtblZeitschema.h"

namespace {

// A null language gives empty texts instead of failing.
QString text(CLanguageHandler* language, unsigned int number)
{
    return language ? language->GetLangItem(number) : QString();
}

// Failure texts per table, in table-number order.
const unsigned int kRequeryAllText[6] = {47, 48, 49, 50, 51, 72};
// Both arrays are indexed by the same table number that Table uses.
const unsigned int kSelectiveText[6] = {52, 53, 54, 55, 56, 72};
const unsigned int kReconnectedText = 290;
const unsigned int kReplacedText = 362;
const unsigned int kReadOnlyText = 365;
const unsigned int kBrokenOffChangeText = 433;

} // namespace

CFerrold_Handler::CFerrold_Handler(CLanguageHandler* pLanguage)
    : CFerrold_Handler(pLanguage, CFerrold_Schema::DefaultSource())
{
}

CFerrold_Handler::CFerrold_Handler(CLanguageHandler* pLanguage, const CDatabase::Source& source)
    : m_pLanguage(pLanguage)
    , m_pDatabase(std::make_unique<CDatabase>(source))
{
    QString error;
    // Prepare fills error on failure; only the last branch below reports it.
    const bool prepared = CFerrold_Schema::Prepare(*m_pDatabase, &error, m_pLanguage);
    // Only an embedded SQLite source has a file whose journal can be checked. For ODBC, file stays
    // empty and the first branch cannot apply.
    const QString file = source.kind == CDatabase::Kind::Sqlite ? source.location : QString();
    if ((!prepared || m_pDatabase->IsReadOnly()) && !file.isEmpty() && CFerrold_Schema::HasBrokenOffChange(file)) {
        // A change another program broke off, which this program may not
        // undo: not a single row can be read until someone allowed to
        // write there has opened the file once.
        const QString why = text(m_pLanguage, kBrokenOffChangeText).arg(file + QStringLiteral("-journal"));
        // Marking the source unusable keeps ReadTable from reporting the same cause again for
        // every table.
        m_pDatabase->MarkUnusable(why);
        CFerrold_Reporter::Report(why, CFerrold_Reporter::Icon::Stop);
    } else if (prepared) {
        // Said once, in plain words; each refused write says it again.
        if (m_pDatabase->IsReadOnly())
            CFerrold_Reporter::Report(text(m_pLanguage, kReadOnlyText), CFerrold_Reporter::Icon::Exclamation);
    } else {
        // Reported once here; the tables then start empty without repeating it.
        m_pDatabase->MarkUnusable(error);
        CFerrold_Reporter::Report(text(m_pLanguage, 83) + QLatin1Char('\n') + text(m_pLanguage, 84)
                                      + QStringLiteral("\n\n") + error,
                                  CFerrold_Reporter::Icon::Stop);
    }
    // Said once per reconnect; what failed while the server was away has
    // reported its own failure.
    m_pDatabase->SetReconnectHandler([language = m_pLanguage] {
        CFerrold_Reporter::Report(text(language, kReconnectedText), CFerrold_Reporter::Icon::Exclamation);
    });
    // The handlers capture the language pointer, not the handler itself.
    m_pDatabase->SetReplacedHandler([language = m_pLanguage] {
        CFerrold_Reporter::Report(text(language, kReplacedText), CFerrold_Reporter::Icon::Exclamation);
    });
    // The tables are created in every case, even on an unusable source, so each getter returns a
    // table after construction.
    m_pEvents = new CtblEvents(m_pLanguage, m_pDatabase.get());
    m_pLeser = new CtblLeser(m_pLanguage, m_pDatabase.get());
    m_pPerson = new CtblPerson(m_pLanguage, m_pDatabase.get());
    m_pTransponder = new CtblTransponder(m_pLanguage, m_pDatabase.get());
    m_pZeitschema = new CtblZeitschema(m_pLanguage, m_pDatabase.get());
    m_pOnline = new CtblOnline(m_pLanguage, m_pDatabase.get());
}

CFerrold_Handler::~CFerrold_Handler()
{
    // The tables go first: m_pDatabase is a member and is destroyed only after this body, so the
    // database each table uses is still alive while it is deleted.
    delete m_pEvents;
    m_pEvents = nullptr;
    delete m_pLeser;
    m_pLeser = nullptr;
    delete m_pPerson;
    m_pPerson = nullptr;
    delete m_pTransponder;
    m_pTransponder = nullptr;
    delete m_pZeitschema;
    m_pZeitschema = nullptr;
    delete m_pOnline;
    m_pOnline = nullptr;
}

int CFerrold_Handler::_RequeryAll()
{
    // Every table is re-read even after one fails, and each failure gets its own report.
    int result = 1;
    for (int table = 0; table < 6; ++table) {
        CFerrold_Base* t = Table(table);
        t->_Requery();
        if (t->LastReadFailed()) {
            CFerrold_Reporter::Report(text(m_pLanguage, kRequeryAllText[table]), CFerrold_Reporter::Icon::Exclamation);
            result = 0;
        }
    }
    return result;
}

int CFerrold_Handler::Selective_Requery(int table)
{
    // Checked before calling Table, which indexes its array without a range check.
    if (table < 0 || table >= 6) {
        CFerrold_Reporter::Report(text(m_pLanguage, 57), CFerrold_Reporter::Icon::Exclamation);
        return 0;
    }
    CFerrold_Base* t = Table(table);
    t->_Requery();
    if (t->LastReadFailed()) {
        CFerrold_Reporter::Report(text(m_pLanguage, kSelectiveText[table]), CFerrold_Reporter::Icon::Exclamation);
        return 0;
    }
    return 1;
}

CFerrold_Base* CFerrold_Handler::Table(int table) const
{
    // The order must match the numbering in Selective_Requery and in the two text arrays, and
    // table must be 0 to 5.
    CFerrold_Base* const tables[6] = {m_pEvents, m_pLeser, m_pPerson, m_pTransponder, m_pZeitschema, m_pOnline};
    return tables[table];
}

QString CFerrold_Handler::GetAktDBPath()
{
    // The name is fetched again on each call and kept in m_strDBPath. The suffix test is
    // case-sensitive: "C:/db/x" becomes "C:/db/x.mdb", while "C:/db/x.MDB" becomes
    // "C:/db/x.MDB.mdb".
    m_strDBPath = m_pDatabase->GetDatabaseName();
    if (m_strDBPath.isEmpty())
        return QString();
    if (!m_strDBPath.endsWith(QLatin1String(".mdb"), Qt::CaseSensitive))
        m_strDBPath += QLatin1String(".mdb");
    return m_strDBPath;
}
