/*
 * Filters text before it reaches a cell's line edit. Accepted drops the characters the cell
 * refuses, and Fitting cuts what is left to the room under the limit. Type and Commit apply the
 * result to key presses and input-method commits, passing the original event on unchanged when
 * nothing was dropped.
 */
#include "CCellTextFilter.h"

#include "GridKeyMap.h"
#include "ValidateText.h"

#include <QInputMethodEvent>
#include <QLineEdit>

#include <algorithm>

QString CCellTextFilter::Accepted(const QString& text) const
{
    // With no rule set, every character passes and only Fitting limits the length.
    if (m_strValidation.isEmpty() && !m_bDigitsOnly)
        return text;
    QString accepted;
    for (const QChar c : text) {
        if (m_bDigitsOnly && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            continue;
        // The character alone is checked, upper-cased for the check only.
        if (!m_strValidation.isEmpty() && ValidateText(QString(c).toUpper(), 4, m_strValidation, 0, 0) != 0)
            continue;
        accepted += c;
    }
    return accepted;
}

QString CCellTextFilter::Fitting(const QLineEdit& line, const QString& accepted) const
{
    if (m_nTextLimit == 0)
        return accepted;
    // The insert replaces the selected text, so selected text counts as room: a limit of 10 and a
    // text of 8 with 3 selected gives 5.
    const qsizetype room = m_nTextLimit - (line.text().size() - line.selectedText().size());
    // Text already past the limit leaves negative room, which is clamped to nothing.
    return accepted.left(std::max<qsizetype>(room, 0));
}

CCellTextFilter::Typed CCellTextFilter::Type(QLineEdit& line, QKeyEvent* event,
                                             const std::function<void(QKeyEvent*)>& press) const
{
    const QString text = event->text();
    if ((GridKeyMap::ModifiersOf(event) & Qt::ControlModifier) || !GridKeyMap::IsTypedText(text))
        return Typed::NoText;
    const QString accepted = Fitting(line, Accepted(text));
    // Unchanged text goes through the line's own key handling. Cut text is inserted directly,
    // because the key event still carries the full text.
    if (accepted == text)
        press(event);
    else if (!accepted.isEmpty())
        line.insert(accepted);
    // The event is accepted even when every character was refused.
    event->accept();
    return accepted.isEmpty() ? Typed::Refused : Typed::Entered;
}

bool CCellTextFilter::Commit(const QLineEdit& line, QInputMethodEvent* event,
                             const std::function<void(QInputMethodEvent*)>& input) const
{
    const QString commit = event->commitString();
    const QString accepted = Fitting(line, Accepted(commit));
    if (accepted == commit) {
        input(event);
    } else {
        // The new event keeps the preedit and the replacement range and carries only the cut
        // commit string.
        QInputMethodEvent filtered(event->preeditString(), event->attributes());
        filtered.setCommitString(accepted, event->replacementStart(), event->replacementLength());
        input(&filtered);
    }
    // Returns true only when some text went in.
    return !accepted.isEmpty();
}
