#pragma once

#include "CListEntry.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

// The choices of a list cell, owned by it, and the way to the entry that
// shows a text or stands for a value. Every row of a column is shown
// through its column's one list: a list of 100,000 transponders searched
// entry by entry for each row made a sort of that column take minutes. The
// lookup is built once, at the first search after a change, and serves every
// row until the list changes again.
//
// Any access that can change an entry (the non-const ones) drops the
// lookup; const access keeps it.
class CGridItemArray
{
public:
    using Entry = std::unique_ptr<CListEntry>;
    using iterator = std::vector<Entry>::iterator;
    using const_iterator = std::vector<Entry>::const_iterator;

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void reserve(std::size_t count) { m_entries.reserve(count); }
    void clear()
    {
        m_entries.clear();
        Changed();
    }
    void push_back(Entry entry)
    {
        m_entries.push_back(std::move(entry));
        Changed();
    }

    const Entry& operator[](std::size_t index) const { return m_entries[index]; }
    Entry& operator[](std::size_t index)
    {
        Changed();
        return m_entries[index];
    }
    const_iterator begin() const { return m_entries.cbegin(); }
    const_iterator end() const { return m_entries.cend(); }
    iterator begin()
    {
        Changed();
        return m_entries.begin();
    }
    iterator end()
    {
        Changed();
        return m_entries.end();
    }

    // The first entry that shows "display" or stands for "value"; -1 for none.
    int FindDisplay(const QString& display) const;
    int FindValue(const QString& value) const;

private:
    void Changed() { m_bIndexed = false; }
    void Index() const;

    std::vector<Entry> m_entries;
    mutable QHash<QString, int> m_byDisplay;
    mutable QHash<QString, int> m_byValue;
    mutable bool m_bIndexed = false;
};
