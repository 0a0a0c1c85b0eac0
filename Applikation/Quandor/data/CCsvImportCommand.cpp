/*
 * Runs the CSV import that the operator starts. A dialog picks persons or transponders, a file
 * chooser picks the file, and CCsvImporter checks every line before any row is written. When a
 * line fails, the operator is asked whether to go on. Answering No ends the reading, but the lines
 * accepted so far are still written. The whole import runs on the UI thread under a busy window
 * whose pump keeps the windows painting. ImportCsv returns 0 for failures it does not report
 * itself; otherwise it returns 1, or the importer's own result.
 */
#include "CCsvImportCommand.h"

#include "CAppContext.h"
#include "CBusyScope.h"
#include "CBusyWindow.h"
#include "CUiPump.h"
#include "CCsvImporter.h"
#include "CCsvLineReader.h"
#include "CFerrold_Handler.h"
#include "CFileChooser.h"
#include "CFileNameRule.h"
#include "CImportDataDlg.h"
#include "CImportErrorDlg.h"
#include "CLanguageHandler.h"
#include "CRegistryKey.h"
#include "CtblOnline.h"


namespace {

constexpr unsigned int kImportFailedText = 92;
constexpr unsigned int kNoOnlineRowText = 93;

} // namespace

CCsvImportCommand::CCsvImportCommand(CAppContext& context, CLanguageHandler* language)
    : CCsvCommand(context, language)
{
}

void CCsvImportCommand::OnCsvImport()
{
    CImportDataDlg dialog(m_pLanguage, m_context.MainWindow());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Only a 0 result gets the general failure box. A 1 (chooser cancelled, or a missing online
    // row already reported) shows nothing more.
    if (ImportCsv(dialog.GetChoice()) == 0)
        CBusyScope::Show(Text(kImportFailedText), QMessageBox::Critical);
}

int CCsvImportCommand::ImportCsv(int choice)
{
    // Choice 2 means persons; any other choice imports transponders.
    const CCsvImporter::Kind kind = choice == 2 ? CCsvImporter::Persons : CCsvImporter::Transponders;
    const bool german = CRegistryKey::ProgramLanguage() == 0;
    const CFileChooser::Request request = CsvRequest(
        false, german ? QStringLiteral("CSV Daten importieren ...") : QStringLiteral("Import csv - data ..."),
        QStringLiteral("ImportPath"));
    const QString path = CFileChooser::Choose(m_context.MainWindow(), request);
    // Cancelling the chooser returns 1 so that no failure box follows.
    if (path.isEmpty())
        return 1;
    RememberPath(QStringLiteral("ImportPath"), path);

    CFerrold_Handler* db = m_context.Database();
    if (!db)
        return 0;
    // Without a row in the online table the database is not ready for data.
    if (db->Get_Ptr_To_tblOnline()->_Requery() == 0) {
        CBusyScope::Show(Text(kNoOnlineRowText), QMessageBox::Critical);
        return 1;
    }
    CCsvLineReader reader(path);
    if (!reader.Open())
        return 0;

    // The import stays on this thread, but the windows go on painting while
    // it runs; the operator's input waits for its end, as under a modal
    // window, so nothing can change the views or the database half-way.
    CBusyWindow progress(m_pLanguage, QStringLiteral("\n") + Text(234) + QStringLiteral("\n") + Text(104));
    CUiPump& pump = progress.Pump();
    CBusyScope busy(&m_context);
    pump.PumpNow();

    QStringList accepted;
    int lineNumber = 0;
    QString line;
    bool tooLong = false;
    while (reader.ReadLine(&line, &tooLong)) {
        pump.Pump();
        ++lineNumber;
        QString rest;
        // A line that is too long, or that AcceptLine rejects, leads to the question below;
        // accepted lines keep only what AcceptLine hands back in "rest".
        if (!tooLong && CCsvImporter::AcceptLine(kind, line, &rest)) {
            accepted << rest;
            continue;
        }
        const QString question = (m_pLanguage ? m_pLanguage->GetLangItem(94, lineNumber) : QString())
                                 + QLatin1Char('\n') + Text(95);
        // Any answer but Yes stops reading, and the lines accepted before it are still written
        // below.
        if (CBusyScope::Show(question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            break;
    }
    // A file that breaks off while being read is not imported in part.
    if (reader.Failed())
        return 0;
    // The database may become unusable while the file is read; then nothing is written.
    if (!db->IsUsable()) {
        progress.Hide();
        return 0;
    }

    CCsvImporter importer(*db, m_pLanguage, kind);
    importer.SetProgress([&pump] { pump.Pump(); });
    const int result = importer.Write(accepted);
    for (const CCsvImporter::Notice& notice : importer.Notices())
        CBusyScope::Show(notice.text, notice.error ? QMessageBox::Critical : QMessageBox::Warning);
    m_context.ShowAllRecordsAfterImport();
    // The list of rejected rows appears only when the write itself did not fail. The views are
    // refreshed first, so they show the imported data behind the dialog.
    if (!importer.Failed() && !importer.Errors().isEmpty()) {
        progress.Hide();
        CBusyScope::NormalCursor cursor;
        CImportErrorDlg errors(m_pLanguage, &importer.Errors(), m_context.MainWindow());
        errors.exec();
    }
    return result;
}
