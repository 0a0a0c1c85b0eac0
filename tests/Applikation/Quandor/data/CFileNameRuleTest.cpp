// The names and folders the file commands propose.
#include "CCsvExportCommand.h"
#include "CDatabaseBackup.h"
#include "CFileNameRule.h"
#include "TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

// Only the last suffix of the file-name part is replaced. A dot in a folder name is ignored, so
// "x.tar.gz" loses only ".gz". A name that is just ".x" counts as all extension and becomes
// ".csv".
TEST(CFileNameRuleTest, ExtensionRuleChangesOnlyTheFileName)
{
    const QString csv = QStringLiteral(".csv");
    EXPECT_EQ(CFileNameRule::ApplyExtension("/d/x", csv), "/d/x.csv");
    EXPECT_EQ(CFileNameRule::ApplyExtension("/d/x.txt", csv), "/d/x.csv");
    EXPECT_EQ(CFileNameRule::ApplyExtension("/d/x.csv", csv), "/d/x.csv");
    EXPECT_EQ(CFileNameRule::ApplyExtension("/d/a.b/x", csv), "/d/a.b/x.csv");
    EXPECT_EQ(CFileNameRule::ApplyExtension("/d/a.b/x.tar.gz", csv), "/d/a.b/x.tar.csv");
    // The comparison is exact, so another case is another extension.
    EXPECT_EQ(CFileNameRule::ApplyExtension("/d/A.CSV", csv), "/d/A.csv");
    EXPECT_EQ(CFileNameRule::ApplyExtension("/d/.x", csv), "/d/.csv");
    EXPECT_EQ(CFileNameRule::ApplyExtension("/d/save", ".mdb"), "/d/save.mdb");
    EXPECT_EQ(CFileNameRule::ApplyExtension("/d/save.bak", ".mdb"), "/d/save.mdb");
}

TEST(CFileNameRuleTest, NamesCarryTheStampOfTheTimeStampText)
{
    // Stamp keeps the digits of date and time and drops the separators and milliseconds:
    // "24-12-1999/23:59:59.123" gives "24121999_235959".
    const QString stamp = CFileNameRule::Stamp("24-12-1999/23:59:59.123");
    EXPECT_EQ(stamp, "24121999_235959");
    // The first argument picks the view, transponders, persons or events, and the flag picks
    // German or English names; the transponder name is the same in both.
    EXPECT_EQ(CCsvExportCommand::ProposedName(0, true, stamp), "Aktuelle_Ansicht_24121999_235959");
    EXPECT_EQ(CCsvExportCommand::ProposedName(0, false, stamp), "Current_view_24121999_235959");
    EXPECT_EQ(CCsvExportCommand::ProposedName(1, true, stamp), "Transponder_24121999_235959");
    EXPECT_EQ(CCsvExportCommand::ProposedName(1, false, stamp), "Transponder_24121999_235959");
    EXPECT_EQ(CCsvExportCommand::ProposedName(2, true, stamp), "Personen_24121999_235959");
    EXPECT_EQ(CCsvExportCommand::ProposedName(2, false, stamp), "Persons_24121999_235959");
    EXPECT_EQ(CCsvExportCommand::ProposedName(3, true, stamp), "Ereignisse_24121999_235959");
    EXPECT_EQ(CCsvExportCommand::ProposedName(3, false, stamp), "Events_24121999_235959");
    EXPECT_EQ(CDatabaseBackup::BackupName(true, stamp), "Backup_Vondral Manager_24121999_235959");
    EXPECT_EQ(CDatabaseBackup::BackupName(false, stamp), "Backup_Kestrav Manager_24121999_235959");
    // The safety copy stays in the database's folder, with "_Backup_" and the stamp inserted
    // before the extension.
    EXPECT_EQ(CDatabaseBackup::SafetyCopyPath("/data/Quandor.mdb", stamp),
              "/data/Quandor_Backup_24121999_235959.mdb");
}

TEST(CFileNameRuleTest, DialogsStartInTheFolderOfTheFileChosenLast)
{
    const QString folder = TestEnvironment::NewFolder("start");
    // An empty path and a path under a folder that does not exist both fall back to the home
    // folder. An existing folder is returned as it is, and a file in it yields its folder.
    EXPECT_EQ(CFileNameRule::StartFolder(""), QDir::homePath());
    EXPECT_EQ(CFileNameRule::StartFolder(folder + "/old.csv"), folder);
    EXPECT_EQ(CFileNameRule::StartFolder(folder), folder);
    EXPECT_EQ(CFileNameRule::StartFolder(folder + "/gone/old.csv"), QDir::homePath());
}
