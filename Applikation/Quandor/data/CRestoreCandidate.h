#pragma once

#include <QString>

class CLanguageHandler;

// Whether a file may become the program's database: an intact embedded
// database holding the six tables with their columns and sound keys, whose
// time schemas come in whole groups of four rows and include the built-in
// full-access schema, with no NULL where a text is stored, with nothing of
// its own that runs inside the program's database (no triggers, no views),
// and with no change broken off beside it (a journal). The file is only
// read, and a reason always speaks of the chosen file.
class CRestoreCandidate
{
public:
    // An empty text when the file may be restored, else the reason in the
    // handler's language.
    static QString Fault(const QString& path, const CLanguageHandler* language);
};
