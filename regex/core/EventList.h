#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tramex {

// One event of the component: handlers subscribed by a receiver, called in
// the order they were subscribed. A handler may subscribe or remove handlers
// (its own included) without disturbing the raise in progress: a list is
// never changed once made, and one replaced during a raise is kept until
// the raise ends. (A raise takes no counted reference: a search raises an
// event per match.) Events are raised and changed on one thread.
template <class... Args>
class EventList
{
public:
    using Handler = std::function<void(Args...)>;

    EventList() = default;
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    void Subscribe(const void* receiver, Handler handler)
    {
        auto entries = m_entries ? std::make_unique<std::vector<Entry>>(*m_entries)
                                 : std::make_unique<std::vector<Entry>>();
        entries->push_back({receiver, std::move(handler)});
        replace(std::move(entries));
    }

    // A member function of the receiver.
    template <class Receiver>
    void Subscribe(Receiver* receiver, void (Receiver::*member)(Args...))
    {
        Subscribe(static_cast<const void*>(receiver),
                  [receiver, member](Args... args) { (receiver->*member)(std::forward<Args>(args)...); });
    }

    void RemoveAll(const void* receiver)
    {
        if (!m_entries)
            return;
        auto kept = std::make_unique<std::vector<Entry>>();
        for (const Entry& entry : *m_entries)
            if (entry.receiver != receiver)
                kept->push_back(entry);
        replace(kept->empty() ? nullptr : std::move(kept));
    }

    bool IsEmpty() const { return !m_entries; }
    size_t Count() const { return m_entries ? m_entries->size() : 0; }

    // Each handler takes its own copy of an argument passed by value.
    void Raise(const Args&... args) const
    {
        const std::vector<Entry>* entries = m_entries.get();
        if (!entries)
            return;
        const Raising raising(*this);
        for (const Entry& entry : *entries)
            entry.handler(args...);
    }

private:
    struct Entry
    {
        const void* receiver;
        Handler handler;
    };
    using List = std::unique_ptr<const std::vector<Entry>>;

    // Counts the raises in progress; the last to end frees the lists
    // replaced meanwhile.
    class Raising
    {
    public:
        explicit Raising(const EventList& event) : m_event(event) { ++m_event.m_raising; }
        ~Raising()
        {
            if (--m_event.m_raising == 0)
                m_event.m_replaced.clear();
        }
        Raising(const Raising&) = delete;
        Raising& operator=(const Raising&) = delete;

    private:
        const EventList& m_event;
    };

    void replace(List entries)
    {
        if (m_raising && m_entries)
            m_replaced.push_back(std::move(m_entries));
        m_entries = std::move(entries);
    }

    // Null when no handler is subscribed.
    List m_entries;
    mutable unsigned m_raising = 0;
    mutable std::vector<List> m_replaced;
};

// The component's rule for every report: the callback pointer when one is
// set, else the event; never both.
template <class Callback, class Event, class... Args>
void CallbackOrEvent(Callback callback, const Event& event, Args&&... args)
{
    if (callback)
        callback(std::forward<Args>(args)...);
    else
        event.Raise(std::forward<Args>(args)...);
}

} // namespace tramex
