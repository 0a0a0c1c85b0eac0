/*
 * A cell's text line. Keys that end an edit are handled here before the window's shortcuts see
 * them. Typed and input-method text pass through CCellTextFilter, and TextEntered is called
 * whenever accepted text went in.
 */
#include "CCellLineEdit.h"

#include "GridKeyMap.h"

#include <QInputMethodEvent>

CCellLineEdit::CCellLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

bool CCellLineEdit::event(QEvent* event)
{
    // A claimed event is handled through keyPressEvent and goes no further.
    if (GridKeyMap::ClaimEndingKeys(event, [this](QKeyEvent* press) { keyPressEvent(press); }))
        return true;
    return QLineEdit::event(event);
}

void CCellLineEdit::inputMethodEvent(QInputMethodEvent* event)
{
    const auto input = [this](QInputMethodEvent* filtered) { QLineEdit::inputMethodEvent(filtered); };
    // Once the edit has ended, committed text goes in unfiltered and TextEntered is not called.
    if (!FiltersInput())
        input(event);
    else if (m_filter.Commit(*this, event, input))
        TextEntered();
}

bool CCellLineEdit::TypeText(QKeyEvent* event)
{
    const auto press = [this](QKeyEvent* typed) { QLineEdit::keyPressEvent(typed); };
    switch (m_filter.Type(*this, event, press)) {
    case CCellTextFilter::Typed::Entered:
        TextEntered();
        return true;
    case CCellTextFilter::Typed::Refused:
        return true;
    case CCellTextFilter::Typed::NoText:
        // Keys that type nothing are left to the caller's own key handling.
        break;
    }
    return false;
}
