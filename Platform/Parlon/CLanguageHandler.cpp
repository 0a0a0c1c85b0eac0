/*
 * Loads numbered interface texts for one language, first from the built-in resource file and then
 * from an optional folder file whose numbers override the built-in ones. The merged table sits
 * behind a shared pointer that is replaced whole under the mutex. Readers copy the pointer under
 * the lock and look the number up outside it, so a reload never changes a table that is being
 * read. SetAktLanguage only records the language, and the texts change only when GetAllItems runs
 * afterwards.
 */
#include "CLanguageHandler.h"

#include <QDir>
#include <QFile>

namespace {

// For example 7 and 0 both give 0 (German); only 1 gives English.
unsigned int validLanguage(unsigned int language)
{
    // Settings may hold anything; only German and English exist.
    return language == 1 ? 1 : 0;
}

// A backslash followed by n or t gives a line break or a tab. Before any other character it keeps
// just that character, so a doubled backslash becomes one. A lone backslash at the end of the text
// is kept as it is.
QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar n = text[++i];
            if (n == u'n')
                out += u'\n';
            else if (n == u't')
                out += u'\t';
            else
                out += n;
        } else {
            out += c;
        }
    }
    return out;
}

void parseInto(QHash<unsigned int, QString>& table, const QByteArray& bytes)
{
    const QString content = QString::fromUtf8(bytes);
    const auto lines = QStringView(content).split(u'\n');
    for (QStringView line : lines) {
        // Accepts files with CRLF line ends.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        // Skips lines with no tab (-1) and lines whose number part is empty (tab at 0).
        if (tab <= 0)
            continue;
        bool ok = false;
        // Spaces around the number are allowed, so " 83 <TAB>text" parses as 83.
        const unsigned int number = line.left(tab).trimmed().toUInt(&ok);
        // A number without text ("83<TAB>") keeps the text it had: an edited
        // file must never leave a message box empty.
        if (!ok || line.mid(tab + 1).trimmed().isEmpty())
            continue;
        // insert replaces an earlier entry, so within one file the last line for a number wins.
        // The folder file overrides the resource file the same way. Only the check trims the text;
        // the stored text keeps its spaces.
        table.insert(number, unescape(line.mid(tab + 1)));
    }
}

bool readFile(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    // On failure "bytes" is left unchanged, and the caller then skips parsing.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return true;
}

} // namespace

CLanguageHandler::CLanguageHandler(unsigned int language, const QString& folder)
    : m_folder(folder)
    , m_language(validLanguage(language))
{
    m_texts = std::make_shared<const Table>(LoadTexts(m_language, m_folder));
}

CLanguageHandler::~CLanguageHandler() = default;

QString CLanguageHandler::FileName(unsigned int language)
{
    return validLanguage(language) == 1 ? QStringLiteral("lang_en.txt") : QStringLiteral("lang_de.txt");
}

QHash<unsigned int, QString> CLanguageHandler::LoadTexts(unsigned int language, const QString& folder)
{
    Table table;
    QByteArray bytes;
    // Resource first, folder second: the order is what lets the folder's texts replace the
    // built-in ones.
    if (readFile(QStringLiteral(":/Parlon/") + FileName(language), bytes))
        parseInto(table, bytes);
    // An empty folder means built-in texts only.
    if (!folder.isEmpty() && readFile(QDir(folder).filePath(FileName(language)), bytes))
        parseInto(table, bytes);
    return table;
}

QString CLanguageHandler::TextOf(const CLanguageHandler* language, unsigned int number)
{
    if (language)
        return language->GetLangItem(number);
    // Built once on first use, from the resource only, and reused by every later call without a
    // handler.
    static const Table english = LoadTexts(1, QString());
    return english.value(number);
}

QString CLanguageHandler::GetLangItem(unsigned int number) const
{
    std::shared_ptr<const Table> texts;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Holding a copy keeps this table alive even if GetAllItems swaps in a new one before the
        // lookup below.
        texts = m_texts;
    }
    return texts->value(number);
}

QString CLanguageHandler::GetLangItem(unsigned int number, qint64 value) const
{
    const QString text = GetLangItem(number);
    if (!text.contains(QLatin1String("%1")))
        return text;
    return text.arg(value);
}

unsigned int CLanguageHandler::GetAktivLanguage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_language;
}

void CLanguageHandler::SetAktLanguage(unsigned int language)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The texts stay those of the old language until GetAllItems runs.
    m_language = validLanguage(language);
}

void CLanguageHandler::GetAllItems()
{
    // The files are read outside the lock so readers are not blocked, and only the swap is locked.
    // When two reloads run together, the later swap wins.
    const unsigned int language = GetAktivLanguage();
    auto texts = std::make_shared<const Table>(LoadTexts(language, m_folder));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts = std::move(texts);
}
