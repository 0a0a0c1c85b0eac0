#include "ReadAhead.h"

#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace pattorn {

namespace {

// How long the caller waits awake for a file before it sleeps.
constexpr std::chrono::microseconds kAwake(50);

// Tells the processor that this thread only waits.
inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Room kept for the next file: more is given back.
constexpr std::size_t kKeptRoom = 1024 * 1024;
// Room kept in all by the released outcomes.
constexpr std::size_t kKeptPool = 16 * 1024 * 1024;

template <class T>
std::vector<T> emptied(std::vector<T>& list)
{
    std::vector<T> kept;
    if (list.capacity() * sizeof(T) <= kKeptRoom) {
        kept = std::move(list);
        kept.clear();
    }
    return kept;
}

} // namespace

void FileOutcome::Recycle()
{
    FileBuffer keptBuffer = capacity <= kKeptRoom ? std::move(buffer) : FileBuffer(nullptr, std::free);
    const std::size_t keptCapacity = keptBuffer ? capacity : 0;
    std::vector<int> keptSpans = emptied(spans);
    std::vector<unsigned> keptLines = emptied(lines);
    *this = FileOutcome();
    buffer = std::move(keptBuffer);
    capacity = keptCapacity;
    spans = std::move(keptSpans);
    lines = std::move(keptLines);
}

ReadAhead::ReadAhead(std::size_t count, Work work, unsigned threads)
    : m_count(count), m_work(std::move(work)), m_threadCount(threads), m_window(16u * threads), m_outcomes(count),
      m_ready(new std::atomic<bool>[count]()), m_reserved(count, 0), m_waitingFor(count)
{
    m_threads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { run(); });
}

ReadAhead::~ReadAhead()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    m_room.notify_all();
    m_budget.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

bool ReadAhead::reserve(std::size_t index, std::size_t bytes, std::unique_lock<std::mutex>& lock)
{
    // The item the caller waits for may always go ahead, so the budget can
    // never stop the run.
    ++m_waitingForBudget;
    m_budget.wait(lock, [&] { return m_stop || index == m_released || m_bytes + bytes <= kBudget; });
    --m_waitingForBudget;
    if (m_stop)
        return false;
    m_bytes += bytes;
    m_reserved[index] += bytes;
    return true;
}

void ReadAhead::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        ++m_waitingForRoom;
        m_room.wait(lock, [&] { return m_stop || m_next >= m_count || m_next < m_released + m_window; });
        --m_waitingForRoom;
        if (m_stop || m_next >= m_count)
            return;
        const std::size_t index = m_next++;
        std::unique_ptr<FileOutcome> outcome;
        if (!m_releasedOutcomes.empty()) {
            outcome = std::move(m_releasedOutcomes.back());
            m_releasedOutcomes.pop_back();
        }
        // Released outcomes are kept for reuse, a window's worth whose
        // buffers hold at most kKeptPool bytes; the rest go. The caller
        // releases half a window before the workers go on: with one kept
        // per worker, most files were read into a new buffer, whose pages
        // the kernel had to find and clear while reading (a tenth of a
        // search's processor time).
        std::vector<std::unique_ptr<FileOutcome>> freed;
        std::size_t pooled = 0;
        for (const auto& kept : m_releasedOutcomes)
            pooled += kept->capacity;
        while (!m_releasedOutcomes.empty() && (m_releasedOutcomes.size() > m_window || pooled > kKeptPool)) {
            pooled -= m_releasedOutcomes.back()->capacity;
            freed.push_back(std::move(m_releasedOutcomes.back()));
            m_releasedOutcomes.pop_back();
        }
        lock.unlock();
        freed.clear();
        if (outcome)
            outcome->Recycle();
        else
            outcome = std::make_unique<FileOutcome>();
        const Reserve reserveFor = [this, index](std::size_t bytes) {
            // Within the budget, as nearly every file is, without the lock
            // that the other workers and the caller take for every file.
            std::size_t kept = m_bytes.load();
            while (kept + bytes <= kBudget) {
                if (m_bytes.compare_exchange_weak(kept, kept + bytes)) {
                    m_reserved[index] += bytes;
                    return true;
                }
            }
            std::unique_lock<std::mutex> relock(m_lock);
            return reserve(index, bytes, relock);
        };
        m_work(index, *outcome, reserveFor);
        lock.lock();
        m_outcomes[index] = std::move(outcome);
        m_ready[index].store(true, std::memory_order_release);
        if (index == m_waitingFor)
            m_done.notify_one();
    }
}

FileOutcome& ReadAhead::Take(std::size_t index)
{
    // A worker searches a file of a log's size in tens of microseconds:
    // falling asleep and being woken for it, file after file, cost the
    // caller more than the files' reports (a search of short matches on
    // eight threads took longer than on one).
    const auto until = std::chrono::steady_clock::now() + kAwake;
    for (unsigned spin = 1;; ++spin) {
        if (m_ready[index].load(std::memory_order_acquire))
            return *m_outcomes[index];
        pause();
        if (spin % 64 == 0 && std::chrono::steady_clock::now() > until)
            break;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    m_waitingFor = index;
    m_done.wait(lock, [&] { return m_ready[index].load(std::memory_order_relaxed); });
    m_waitingFor = m_count;
    return *m_outcomes[index];
}

void ReadAhead::Release(std::size_t index)
{
    bool room = false;
    bool budget = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_releasedOutcomes.push_back(std::move(m_outcomes[index]));
        m_bytes -= m_reserved[index];
        m_released = index + 1;
        // Waking a worker for every file costs the caller more than a file's
        // report: the waiting workers are woken together once half the
        // window is free, or when nothing is under way any more. (Woken
        // each time there was room for all of them, on a busy machine the
        // wake-ups and their lock took a third of the search's processor
        // time, and eight threads took twice ripgrep's time for rare words.)
        const std::size_t roomAhead = m_released + m_window - m_next;
        room = m_waitingForRoom > 0 && (roomAhead >= m_window / 2 || m_next == m_released);
        budget = m_waitingForBudget > 0;
    }
    if (room)
        m_room.notify_all();
    if (budget)
        m_budget.notify_all();
}

} // namespace pattorn
