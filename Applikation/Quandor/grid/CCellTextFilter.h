#pragma once

#include <QString>

#include <functional>

class QInputMethodEvent;
class QKeyEvent;
class QLineEdit;

// What an in-place editor's text line lets through of typed text: digits
// only when the cell asks for them, each character alone through the cell's
// validation, and no more than the cell's limit. Text an input method
// commits goes the same way. Pasted text is not held to the limit: cut
// short it would be stored without a word, where whole it reaches the
// cell's owner, which refuses it and says why.
class CCellTextFilter
{
public:
    void SetValidation(const QString& expression) { m_strValidation = expression; }
    QString GetValidation() const { return m_strValidation; }
    void SetDigitsOnly(bool digitsOnly) { m_bDigitsOnly = digitsOnly; }
    // At most this many characters typed into the line (0: no limit).
    void SetTextLimit(int limit) { m_nTextLimit = limit > 0 ? limit : 0; }

    QString Accepted(const QString& text) const;

    enum class Typed { NoText, Refused, Entered };
    // A key press that types text: what the cell accepts of it goes into
    // the line ("press" takes the key when all of it is accepted) and the
    // key is taken. NoText (and nothing done) for any other key.
    Typed Type(QLineEdit& line, QKeyEvent* event, const std::function<void(QKeyEvent*)>& press) const;
    // Committed text, filtered, for "input" to take; whether any was accepted.
    bool Commit(const QLineEdit& line, QInputMethodEvent* event,
                const std::function<void(QInputMethodEvent*)>& input) const;

private:
    // What of "accepted" still fits into the line, over its selection.
    QString Fitting(const QLineEdit& line, const QString& accepted) const;

    QString m_strValidation;
    int m_nTextLimit = 0;
    bool m_bDigitsOnly = false;
};
