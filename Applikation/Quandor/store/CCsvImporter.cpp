/*
 * Checks and writes the records of a CSV import of transponders or persons. Four indexes map
 * numbers, person names, reader names and schema names to database keys. The constructor fills
 * them from the caches for a reading-pass Check; Write rebuilds them from the table inside its
 * transaction, then checks and writes each line, keeping the indexes current as rows are inserted
 * or deleted. Person links are collected per record and written together before the readers are
 * flagged and the transaction is committed. Every exception inside Write becomes a Failure that
 * rolls back, records a notice and still ends in closing and re-reading the caches.
 */
#include "CCsvImporter.h"

#include "CBulkWriter.h"
#include "CCsvFormat.h"
#include "CDBException.h"
#include "CFerrold_Handler.h"
#include "CFerrold_Schema.h"
#include "CLanguageHandler.h"
#include "CReaderIdList.h"
#include "CtblLeser.h"
#include "CtblPerson.h"
#include "CtblTransponder.h"
#include "CtblZeitschema.h"

#include <QSqlError>

#include <algorithm>
#include <utility>

namespace {

// The built-in schema: its identity when a line names none, and its names
// in either language.
// Said after a database failure: nothing of the file was kept.
constexpr unsigned int kUndoneText = 252;
// Why a record is refused (shown after its line in the error list).
constexpr unsigned int kNotANumberText = 342;
constexpr unsigned int kNumberStoredText = 343;
constexpr unsigned int kNameTooLongText = 344;
constexpr unsigned int kPersonStoredText = 345;
constexpr unsigned int kNothingNamedText = 346;
constexpr unsigned int kNoSuchSchemaText = 347;

// Every key of a name is kept, in table order, so names already duplicated in the table are all
// remembered and firstKey finds the earliest.
void appendKey(QHash<QString, QList<qint32>>& index, const QString& key, qint32 value)
{
    index[key].append(value);
}

// The first row of that key, or 0.
qint32 firstKey(const QHash<QString, QList<qint32>>& index, const QString& key)
{
    const auto it = index.constFind(key);
    // A name whose keys were all removed counts as absent, the same as one never indexed.
    return it == index.constEnd() || it->isEmpty() ? 0 : it->first();
}

void removeKey(QHash<QString, QList<qint32>>& index, const QString& key, qint32 value)
{
    // Only one occurrence of that key goes; the name's entry stays, possibly with an empty list.
    const auto it = index.find(key);
    if (it != index.end())
        it->removeOne(value);
}

} // namespace

CCsvImporter::CCsvImporter(CFerrold_Handler& db, const CLanguageHandler* language, Kind kind)
    : m_db(db)
    , m_language(language)
    , m_kind(kind)
{
    // This index, built from the caches, serves Check during the reading pass; Write builds it
    // again from the table.
    BuildIndex(false);
}

QString CCsvImporter::Text(unsigned int number) const
{
    return m_language ? m_language->GetLangItem(number) : QString();
}

bool CCsvImporter::AcceptLine(Kind kind, const QString& line, QString* rest)
{
    const QString& word = kind == Transponders ? CCsvFormat::kTransponder : CCsvFormat::kPerson;
    // The field count includes the type word: "Person;Anna" has two fields and passes, and a
    // transponder line needs at least the number and the person.
    const int minFields = kind == Transponders ? 3 : 2;
    // A spreadsheet that quotes every text cell quotes the type word too,
    // and a quoted word is exactly that word.
    const QString quoted = u'"' + word + u'"';
    qsizetype cut = -1;
    if (line.startsWith(word))
        cut = word.size() + 1;
    else if (line.startsWith(quoted) && (line.size() == quoted.size() || line[quoted.size()] == u';'))
        cut = quoted.size() + 1;
    if (cut < 0 || CCsvFormat::SplitCsvLine(line).size() < minFields)
        return false;
    *rest = line.mid(cut);
    return true;
}

void CCsvImporter::BuildIndex(bool fromTable)
{
    m_numbers.clear();
    m_persons.clear();
    m_readers.clear();
    m_schemas.clear();

    // For the write, the numbers as stored, read inside the import's
    // transaction with the table locked against other writers: a number
    // another PC stored a moment ago is a duplicate too.
    CtblTransponder* transponders = m_db.Get_Ptr_To_tblTransponder();
    // Reading inside the transaction with the lock held means a number stored on another PC before
    // the read is found as stored; a failing read throws, and Write turns that into a Failure.
    if (fromTable) {
        std::vector<std::pair<qint32, QString>> stored;
        CBulkWriter(*transponders).LockTable();
        if (!CBulkWriter(*transponders).ReadForWrite(QStringLiteral("strTransponderNummer"), &stored))
            throw CDBException(transponders->GetLastError());
        for (const auto& [key, number] : stored)
            appendKey(m_numbers, number.toUpper(), key);
    } else {
        for (int i = 0; i < transponders->GetAnz_Transponder(); ++i) {
            const auto* row = transponders->Get_Transponder(i);
            appendKey(m_numbers, row->TransponderNummer.toUpper(), row->ID_Transponder);
        }
    }
    CtblPerson* persons = m_db.Get_Ptr_To_tblPerson();
    for (int i = 0; i < persons->GetAnz_Person(); ++i) {
        const auto* row = persons->Get_Person(i);
        appendKey(m_persons, row->Name, row->ID_Person);
    }
    CtblLeser* readers = m_db.Get_Ptr_To_tblLeser();
    for (int i = 0; i < readers->GetAnz_Leser(); ++i) {
        const auto* row = readers->Get_Leser(i);
        // Only the first reader of a name is kept; a later reader of the same name cannot be
        // reached by name.
        if (!m_readers.contains(row->Bezeichnung))
            m_readers.insert(row->Bezeichnung, row->ID_Leser);
    }
    // A schema is named by its first row.
    qint32 fullAccess = 0;
    m_db.Get_Ptr_To_tblZeitschema()->ForEachSchema([&](const CtblZeitschema::structZeitschema& row) {
        if (!m_schemas.contains(row.Bezeichnung))
            m_schemas.insert(row.Bezeichnung, row.ID_Zeitschema);
        // The first schema carrying either full-access name supplies the key that both names get
        // below.
        if (!fullAccess && CtblZeitschema::IsFullAccessName(row.Bezeichnung))
            fullAccess = row.ID_Zeitschema;
    });
    // Files written in either language name the built-in schema their way.
    if (fullAccess) {
        for (const QString& name : {CtblZeitschema::kFullAccessGerman, CtblZeitschema::kFullAccessEnglish}) {
            // A schema that already carries the other name keeps it.
            if (!m_schemas.contains(name))
                m_schemas.insert(name, fullAccess);
        }
    }
}

bool CCsvImporter::Check(const QString& acceptedLine, Record* record, QString* reason) const
{
    const QStringList fields = CCsvFormat::SplitCsvLine(acceptedLine);
    *record = Record();
    QString why;
    // reason is filled only when the caller asks for it; a null value leaves the text without an
    // argument.
    const auto refuse = [&](unsigned int text, const QString& value) {
        why = Text(text);
        if (!value.isNull())
            why = why.arg(value);
        if (reason)
            *reason = why;
        return false;
    };
    QString number;
    QString person;
    // Fields 0 to 2 are the number, person and schema (person, number and schema for Persons);
    // reader names follow from field 3.
    int firstReader = 3;
    if (m_kind == Transponders) {
        number = fields.value(0);
        if (!CCsvFormat::IsTransponderNumber(number))
            return refuse(kNotANumberText, number);
        person = fields.value(1);
    } else {
        if (fields.isEmpty())
            return refuse(kNothingNamedText, QString());
        person = fields[0];
        number = fields.value(1);
        // "---" in the number field means the person gets no transponder.
        if (number == CCsvFormat::kNoPerson)
            number.clear();
        if (!number.isEmpty() && !CCsvFormat::IsTransponderNumber(number))
            return refuse(kNotANumberText, number);
    }
    number = number.toUpper();
    if (person == CCsvFormat::kNoPerson)
        person.clear();
    if (person.size() > CFerrold_Schema::kMaxNameLength)
        return refuse(kNameTooLongText, QString::number(person.size()));
    // Any stored key refuses a transponder line, one written earlier by this import included,
    // since InsertTransponder indexes each new number. A Persons line with a stored number is not
    // refused: WriteRecord replaces that transponder.
    if (m_kind == Transponders && firstKey(m_numbers, number) != 0)
        return refuse(kNumberStoredText, number);
    if (m_kind == Persons) {
        // A stored name refuses only a Persons line; on a transponder line WriteRecord moves the
        // person instead.
        if (!person.isEmpty() && firstKey(m_persons, person) != 0)
            return refuse(kPersonStoredText, person);
        if (person.isEmpty() && number.isEmpty())
            return refuse(kNothingNamedText, QString());
    }

    record->number = number;
    record->person = person;
    // Without a number, no schema or reader is checked, and schemaId keeps the Record default.
    if (number.isEmpty())
        return true;
    // A named schema must exist: a name that matches none never falls back
    // to full access.
    if (fields.size() > 2) {
        // The schema name must match exactly, with case.
        const auto schema = m_schemas.constFind(fields[2]);
        if (schema == m_schemas.constEnd())
            return refuse(kNoSuchSchemaText, fields[2]);
        record->schemaId = schema.value();
    } else {
        // With no schema field, the fixed full-access key is taken, not the key BuildIndex found.
        record->schemaId = CtblZeitschema::kFullAccessKey;
    }
    for (int i = firstReader; i < fields.size(); ++i) {
        // Empty and unknown reader names are skipped, not refused; a reader named twice is kept
        // once.
        if (fields[i].isEmpty())
            continue;
        const auto reader = m_readers.constFind(fields[i]);
        if (reader != m_readers.constEnd() && !record->readers.contains(reader.value()))
            record->readers.append(reader.value());
    }
    return true;
}

int CCsvImporter::Write(const QStringList& acceptedLines)
{
    // Each Write starts from empty results, so Errors, Written and Failed describe this call
    // alone.
    m_errors.clear();
    m_touchedReaders.clear();
    m_links.clear();
    m_written = 0;
    m_failed = false;

    CDatabase* database = m_db.GetDatabase();
    int result = 1;
    try {
        // A transaction that cannot begin is reported as an open failure, with the error icon.
        if (!database->BeginTrans())
            throw Failure{Text(83) + QLatin1Char('\n') + Text(84), false, true};
        try {
            // The table-read index replaces the cache index, so the checks below also see rows
            // other PCs have stored.
            BuildIndex(true);
        } catch (const CDBException& e) {
            throw Failure{e.m_strError, false, false};
        }
        for (int i = 0; i < acceptedLines.size(); ++i) {
            // The callback runs for every line, rejected ones included.
            if (m_onRecord)
                m_onRecord();
            Record record;
            QString reason;
            if (!Check(acceptedLines[i], &record, &reason)) {
                // The reason after the line, so the list still sorts by number.
                m_errors << QStringLiteral("Nr.: %1 -> ").arg(i + 1) + acceptedLines[i] + QStringLiteral("   (")
                                + reason + u')';
                continue;
            }
            try {
                // A database exception in any record undoes the whole import, not just that
                // record.
                WriteRecord(record);
            } catch (const CDBException& e) {
                throw Failure{e.m_strError, false, false};
            }
            ++m_written;
        }
        try {
            // The links go after all records, so a transponder that a later line replaced has
            // already left the index and takes no link.
            WriteLinks();
        } catch (const CDBException& e) {
            throw Failure{e.m_strError, false, false};
        }
        // Readers are flagged only once all records are written, each reader once.
        MarkReaders();
        QString error;
        if (!database->CommitTrans(&error))
            throw Failure{error, false, false};
    } catch (const Failure& failure) {
        // The notice says what happened; the re-reads that follow (the
        // rollback's, the caches', the view's) would each say it again when
        // the server is gone.
        m_quiet = std::make_unique<CFerrold_Reporter::Quiet>();
        database->Rollback();
        m_failed = true;
        // Nothing of a rolled-back import was written, so the count returns to 0.
        m_written = 0;
        m_notices.push_back({failure.text + QStringLiteral("\n\n") + Text(kUndoneText), failure.openFailed});
        // Only failures that MarkReaders raises carry readerSet, so 0 means the reader table could
        // not be written.
        result = failure.readerSet ? 0 : 1;
    }
    // Closing the sets in either outcome lets the re-read start from a fresh state.
    for (CFerrold_Base* set : {static_cast<CFerrold_Base*>(m_db.Get_Ptr_To_tblTransponder()),
                               static_cast<CFerrold_Base*>(m_db.Get_Ptr_To_tblLeser()),
                               static_cast<CFerrold_Base*>(m_db.Get_Ptr_To_tblPerson())})
        set->CloseRecordset();
    Requery();
    return result;
}

void CCsvImporter::WriteRecord(const Record& record)
{
    CtblTransponder* transponders = m_db.Get_Ptr_To_tblTransponder();
    CtblPerson* persons = m_db.Get_Ptr_To_tblPerson();
    qint32 transponder = 0;
    if (m_kind == Transponders) {
        transponder = InsertTransponder(record);
        qint32 person = 0;
        if (!record.person.isEmpty()) {
            // The person moves to the new transponder: the old row goes.
            if (const qint32 old = firstKey(m_persons, record.person)) {
                if (DeleteRow(*persons, old))
                    removeKey(m_persons, record.person, old);
            }
            person = InsertPerson(record.person, transponder);
        }
        LinkTransponder(transponder, person);
    } else {
        if (!record.number.isEmpty()) {
            // A transponder of that number is replaced by the new one.
            if (const qint32 old = firstKey(m_numbers, record.number)) {
                if (DeleteRow(*transponders, old))
                    removeKey(m_numbers, record.number, old);
            }
            transponder = InsertTransponder(record);
        }
        const qint32 person = record.person.isEmpty() ? 0 : InsertPerson(record.person, transponder);
        // A person without a transponder takes no link.
        if (transponder)
            LinkTransponder(transponder, person);
    }
    // Reader keys are collected without repeats across all records for MarkReaders.
    for (qint32 reader : record.readers) {
        if (!m_touchedReaders.contains(reader))
            m_touchedReaders.append(reader);
    }
}

CCsvImporter::Failure CCsvImporter::OpenFailure(const CFerrold_Base& set, bool readerSet) const
{
    return Failure{Text(83) + QLatin1Char('\n') + Text(84) + QStringLiteral("\n\n") + set.GetLastError(), readerSet,
                   true};
}

void CCsvImporter::OpenRow(CFerrold_Base& set, qint32 key, bool readerSet)
{
    // A key that is not found is not a failure: the set is then at EOF, and callers check for it.
    if (!set.OpenKey(key))
        throw OpenFailure(set, readerSet);
}

void CCsvImporter::OpenForInserts(CFerrold_Base& set)
{
    if (!set.OpenAppendOnly())
        throw OpenFailure(set, false);
}

void CCsvImporter::SendHeldRows()
{
    m_db.Get_Ptr_To_tblTransponder()->SendPendingRows();
    m_db.Get_Ptr_To_tblPerson()->SendPendingRows();
}

bool CCsvImporter::DeleteRow(CFerrold_Base& set, qint32 key)
{
    // Held-back inserts go out before the read, so a row the server refuses throws as its own
    // write, not as this delete.
    SendHeldRows();
    OpenRow(set, key, false);
    // A row that is already gone counts as deleted.
    if (set.IsEOF())
        return true;
    try {
        set.Delete();
        return true;
    } catch (const CDBException& e) {
        m_notices.push_back({e.m_strError, false});
        // The set is closed, so the next insert reopens it append-only.
        set.CloseRecordset();
        return false;
    }
}

qint32 CCsvImporter::InsertTransponder(const Record& record)
{
    CtblTransponder* set = m_db.Get_Ptr_To_tblTransponder();
    // The set is opened only when closed and then stays open from record to record.
    if (!set->IsOpen())
        OpenForInserts(*set);
    const QString readers = CReaderIdList::Imported(record.readers).Text();
    set->AddNew();
    set->strTransponderNummer = record.number;
    set->strLeser_IDS = readers;
    set->boolUpdateOK = 1;
    set->Zeitfenster_ID = record.schemaId;
    set->Update();
    // Indexing the new key makes a later line of the same file with this number count as stored.
    const qint32 key = set->GetLastInsertKey();
    appendKey(m_numbers, record.number, key);
    return key;
}

qint32 CCsvImporter::InsertPerson(const QString& name, qint32 transponder)
{
    CtblPerson* set = m_db.Get_Ptr_To_tblPerson();
    if (!set->IsOpen())
        OpenForInserts(*set);
    set->AddNew();
    set->strName = name;
    set->Transponder_ID = transponder;
    set->Update();
    const qint32 key = set->GetLastInsertKey();
    // Indexing the new name lets a later Persons line with the same name be refused as stored.
    appendKey(m_persons, name, key);
    return key;
}

void CCsvImporter::LinkTransponder(qint32 transponder, qint32 person)
{
    // Person 0 means none; a new transponder's Person_ID then needs no write.
    if (person != 0) // a new row has no person already
        m_links.push_back({transponder, person});
}

void CCsvImporter::WriteLinks()
{
    if (m_links.empty())
        return;
    // A few statements for all links, rather than one per row; a row a later
    // line replaced again is gone and takes no link.
    std::vector<std::pair<qint32, QVariant>> links;
    links.reserve(m_links.size());
    for (const auto& [transponder, person] : m_links)
        links.emplace_back(transponder, person);
    // Rows still held back are sent first, so the rows the update names exist on the server.
    SendHeldRows();
    CBulkWriter(*m_db.Get_Ptr_To_tblTransponder()).UpdateRowsByKey(QStringLiteral("Person_ID"), links);
    m_links.clear();
}

void CCsvImporter::MarkReaders()
{
    CtblLeser* set = m_db.Get_Ptr_To_tblLeser();
    for (qint32 reader : std::as_const(m_touchedReaders)) {
        // readerSet marks an open failure here as the reader table's, so Write returns 0.
        OpenRow(*set, reader, true);
        // A reader deleted in the meantime is skipped.
        if (set->IsEOF())
            continue;
        try {
            set->Edit();
            set->boolUpdateOK = 1;
            set->Update();
        } catch (const CDBException& e) {
            throw Failure{e.m_strError, true, false};
        }
    }
}

void CCsvImporter::Requery()
{
    // The same three tables whose sets Write closed are re-read, whatever the outcome.
    m_db.Get_Ptr_To_tblTransponder()->_Requery();
    m_db.Get_Ptr_To_tblPerson()->_Requery();
    m_db.Get_Ptr_To_tblLeser()->_Requery();
}
