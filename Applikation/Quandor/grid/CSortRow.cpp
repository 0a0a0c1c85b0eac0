/*
 * Views a row's first two texts, and keeps the list itself only when it holds at least two.
 */
#include "CSortRow.h"

CSortRow::CSortRow(const QStringList* texts, uint index) : m_first(u""), m_nIndex(index)
{
    if (!texts || texts->isEmpty())
        return;
    m_first = texts->front();
    if (texts->size() < 2)
        return;
    m_second = texts->at(1);
    m_bSecond = true;
    m_texts = texts;
}
