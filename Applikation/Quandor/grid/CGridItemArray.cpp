/*
 * Builds two text-to-position lookups, by shown text and by value, on the first search after a
 * change, and answers both searches from them until the next change. Null entries are left out of
 * both lookups.
 */
#include "CGridItemArray.h"

void CGridItemArray::Index() const
{
    if (m_bIndexed)
        return;
    m_byDisplay.clear();
    m_byValue.clear();
    m_byDisplay.reserve(qsizetype(m_entries.size()));
    m_byValue.reserve(qsizetype(m_entries.size()));
    // Backwards, so that of equal texts the first entry is the one kept.
    for (std::size_t i = m_entries.size(); i-- > 0;) {
        if (!m_entries[i])
            continue;
        m_byDisplay.insert(m_entries[i]->m_strDisplay, int(i));
        m_byValue.insert(m_entries[i]->m_strValue, int(i));
    }
    m_bIndexed = true;
}

int CGridItemArray::FindDisplay(const QString& display) const
{
    Index();
    // An entry's index into the array, or -1 when no entry shows that text.
    return m_byDisplay.value(display, -1);
}

int CGridItemArray::FindValue(const QString& value) const
{
    Index();
    return m_byValue.value(value, -1);
}
