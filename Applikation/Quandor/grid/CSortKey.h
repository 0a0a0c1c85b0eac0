#pragma once

#include <QString>

// Texts that order as the values they stand for when compared as texts, so
// the row sorter orders numbers, dates and times without knowing of them.
// An empty value keeps its place before every other; a value that is not of
// the kind follows all those that are, in the order of its text.
class CSortKey
{
public:
    // A whole number, optionally negative ("-12", "007").
    static QString Number(const QString& value);
    // A date "DD.MM.YYYY" (day and month of one or two digits): year, month, day.
    static QString Date(const QString& value);
    // A time "HH:MM" or "HH:MM:SS" (hours of one or two digits).
    static QString Time(const QString& value);
};
