// The transfers' conversations on a faulty line, on an invented clock: the
// command shapes of read events, fetch all, write all and a plain reader's
// list (read and written), each against a reader that answers one item
// late, repeats every reply or one of them, at two latencies. Each run is
// exact (every answer reaches its own command and the run completes), or,
// where the fault leaves the line's model, ends out of step with nothing
// wrong vouched for; a wrong answer that nothing notices fails the row.
// The same conversations run through the real program for one exact and
// one loud case per transfer (ReplyFaultsThreadTest).

#include "CLineMatcher.h"
#include "CLinkTiming.h"
#include "CReaderFrame.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <queue>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Ms = CLineMatcher::Ms;
using V = CLineMatcher::Verdict;

const CLinkTiming kTiming;
const Ms kLate = kTiming.lateReplyMs;
const Ms kGap = kTiming.copyGapMs;

enum class Transfer { ReadEvents, FetchAll, WriteAll, PlainRead, PlainWrite };

struct Fault {
    const char* name;
    int lateMs = 0;       // the reply to the fourth item this late
    int repeatGapMs = -1; // every reply twice, the copy this much later
    int strayCopyMs = -1; // only the reply to one item twice, the copy this much later
    int strayItem = 5;
    int items = 0; // at least this many items
};

struct Row {
    Transfer transfer;
    Fault fault;
    int latencyMs;
};

QByteArray Framed(const QByteArray& text)
{
    return text + CReaderFrame::Checksum(text);
}

QByteArray Hex(int value, int width)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(width, '0');
}

struct Command {
    QByteArray frame;
    QByteArray answer;
    bool item; // counts as the transfer's n-th item
};

// The commands of one run, as the transfers send them after the search
// (whose own exchanges come first, so the line's habit is what the program
// would have learnt by then).
std::vector<Command> Conversation(Transfer transfer, int items)
{
    const auto framed = [](const QByteArray& request, const QByteArray& answer, bool item = false) {
        return Command{CReaderFrame::Build(request.at(0), request.mid(1), CReaderFrame::FramedMode), Framed(answer),
                       item};
    };
    const auto plain = [](const QByteArray& request, const QByteArray& answer, bool item = false) {
        return Command{CReaderFrame::Build(request.at(0), request.mid(1), CReaderFrame::PlainMode), answer, item};
    };
    std::vector<Command> commands;
    const bool isPlain = transfer == Transfer::PlainRead || transfer == Transfer::PlainWrite;
    if (isPlain) {
        commands = {plain("H", "QMZT32"), plain("G00", "0A1B2C3D4E"), plain("H", "QMZT32")};
    } else {
        commands = {framed("H", "QMZT18"), framed("LS0000", "FFLS0123456789ABCDEF0123"),
                    framed("SU000047380807131226", "FFSU\x06")};
    }
    switch (transfer) {
    case Transfer::ReadEvents:
        commands.push_back(framed("LP0003", "FFLP" + Hex(items - 1, 4)));
        for (int i = 0; i < items; ++i)
            commands.push_back(framed("LE" + Hex(i, 4), "FFLE" + Hex(0x1A2B3C00 + i, 10) + "0101240800C060", true));
        break;
    case Transfer::FetchAll:
        commands.push_back(framed("LP0002", "FFLP" + Hex(items, 4)));
        for (int i = 0; i < items; ++i)
            commands.push_back(framed("LT" + Hex(i, 4), "FFLT" + Hex(0x1A2B3C00 + i * 17, 10), true));
        break;
    case Transfer::WriteAll:
        for (int i = 0; i < items; ++i)
            commands.push_back(framed("ST" + Hex(i, 4) + Hex(0x1A2B3C00 + i * 17, 10), "FFST\x06", true));
        commands.push_back(framed("SZ00007E30070016", "FFSZ\x06"));
        commands.push_back(framed("SP9C", "FFSP\x06"));
        break;
    case Transfer::PlainRead:
        commands.push_back(plain("Y", Hex(items + 1, 2)));
        for (int i = 1; i <= items; ++i)
            commands.push_back(plain("G" + Hex(i, 2), Hex(0x1A2B3C00 + i * 17, 10), true));
        break;
    case Transfer::PlainWrite:
        commands.push_back(plain("Z" + Hex(items + 1, 2), "\x06"));
        for (int i = 1; i <= items; ++i)
            commands.push_back(plain("S" + Hex(i, 2) + Hex(0x1A2B3C00 + i * 17, 10), "\x06", true));
        commands.push_back(plain("J01", "\x06"));
        commands.push_back(plain("K00", "\x06"));
        commands.push_back(plain("D05", "\x06"));
        break;
    }
    return commands;
}

// Inside the line's model: no reply later than the late bound, no copy
// later than its gap, no copy on a line that repeats none.
bool InsideTheModel(const Row& row)
{
    return row.fault.lateMs + row.latencyMs <= kLate && row.fault.repeatGapMs <= kGap && row.fault.strayCopyMs < 0;
}

struct Arrival {
    Ms at;
    long order;
    QByteArray body;
    int origin; // the command whose reply it is
    bool operator>(const Arrival& o) const { return at != o.at ? at > o.at : order > o.order; }
};

class LineRun
{
public:
    explicit LineRun(const Row& row)
        : m_row(row)
        , m_plain(row.transfer == Transfer::PlainRead || row.transfer == Transfer::PlainWrite)
        , m_commands(Conversation(row.transfer, std::max(row.transfer == Transfer::WriteAll ? 6 : 12, row.fault.items)))
        , m_matcher(CLineMatcher::Bounds{kLate, kGap})
    {
        m_answered.assign(m_commands.size() + 1, false);
        m_identity = m_commands.front();
    }

    void Go()
    {
        const int searchCommands = 3;
        int item = 0;
        for (size_t k = 0; k < m_commands.size() && m_outOfStepAt < 0; ++k) {
            const bool isItem = m_commands[k].item;
            if (isItem)
                ++item;
            // The plain list asks for an entry once and resends a write
            // once; framed transfers try again.
            const int tries = m_row.transfer == Transfer::PlainRead ? 1 : m_plain ? 2 : 4;
            bool answered = false;
            for (int t = 0; t < tries && !answered && m_outOfStepAt < 0; ++t) {
                const bool late = isItem && item == 4 && !m_lateUsed;
                const bool stray = isItem && item == m_row.fault.strayItem + 1 && !m_strayUsed;
                m_lateUsed = m_lateUsed || late;
                m_strayUsed = m_strayUsed || stray;
                answered = Exchange(int(k), late, stray);
            }
            if (!answered) {
                m_incomplete = int(k) >= searchCommands;
                break;
            }
        }
        // The end: a barrier, or the quiet line when it gets no answer;
        // then whatever is still on the line.
        if (m_outOfStepAt < 0 && !Barrier()) {
            while (m_outOfStepAt < 0 && m_now < m_matcher.SettledAt())
                RunUntil(m_matcher.SettledAt(), false);
        }
        RunUntil(m_lastFrame + 1, false);
    }

    // Why the run breaks the row's promise; empty when it keeps it.
    std::string Verdict() const
    {
        const bool inside = InsideTheModel(m_row);
        for (const Delivery& d : m_deliveries) {
            if (d.right)
                continue;
            if (m_outOfStepAt < 0)
                return "a wrong answer nothing noticed";
            if (d.number <= m_vouchedAtOutOfStep)
                return "a wrong answer was vouched for";
        }
        if (inside && m_outOfStepAt >= 0)
            return "out of step inside the line's model";
        if (inside && m_incomplete && m_row.transfer != Transfer::PlainRead)
            return "the run did not complete inside the line's model";
        return std::string();
    }

private:
    struct Delivery {
        quint64 number;
        bool right;
    };

    // One try of command k (or of the identity query, k = -1): the gate, a
    // barrier where it settles the wait, the reply. True when answered.
    bool Exchange(int k, bool late, bool stray)
    {
        const Command& command = k < 0 ? m_identity : m_commands[size_t(k)];
        bool barrierTried = false;
        for (;;) {
            m_matcher.Tick(m_now);
            const Ms gate = m_matcher.GateUntil(command.frame, m_now);
            if (gate <= m_now || m_outOfStepAt >= 0)
                break;
            if (!barrierTried && m_matcher.BarrierSettles(command.frame, m_now)) {
                barrierTried = true;
                Barrier();
                continue;
            }
            RunUntil(gate, false);
        }
        if (m_outOfStepAt >= 0)
            return false;
        const int window = m_plain && k >= 3 ? kTiming.queuedReplyMs : kTiming.replyByteMs;
        m_matcher.Sent(command.frame, m_now, window);
        m_current = k;
        Reply(k, command.answer, late, stray);
        m_verdict = CLineMatcher::Outcome();
        RunUntil(CLineMatcher::kNever, true);
        return m_verdict.verdict == V::Delivered && m_verdict.why == CLineMatcher::Why::Answer;
    }

    bool Barrier()
    {
        if (Exchange(-1, false, false))
            return m_verdict.barrier;
        return false;
    }

    // The reader answers in order, after its latency (and the late item's
    // delay); a repeating line sends the copy behind the reply.
    void Reply(int k, const QByteArray& answer, bool late, bool stray)
    {
        const Ms at = std::max(m_now + std::max(1, m_row.latencyMs) + (late ? m_row.fault.lateMs : 0), m_lastFrame + 1);
        m_lastFrame = at;
        m_line.push(Arrival{at, m_order++, answer, k});
        int gap = m_row.fault.repeatGapMs;
        if (stray)
            gap = m_row.fault.strayCopyMs;
        if (gap >= 0) {
            m_lastFrame = at + gap;
            m_line.push(Arrival{m_lastFrame, m_order++, answer, k});
        }
    }

    void RunUntil(Ms until, bool stopAtVerdict)
    {
        for (;;) {
            const Ms nextFrame = m_line.empty() ? CLineMatcher::kNever : m_line.top().at;
            const Ms next = std::min({nextFrame, m_matcher.NextWake(), until});
            if (next == CLineMatcher::kNever)
                return;
            m_now = std::max(m_now, next);
            CLineMatcher::Outcome o;
            if (nextFrame <= m_now && nextFrame != CLineMatcher::kNever) {
                const Arrival a = m_line.top();
                m_line.pop();
                if (a.origin >= 0)
                    m_answered[size_t(a.origin)] = true;
                o = m_matcher.Frame(a.body, a.at, a.at);
            } else {
                o = m_matcher.Tick(m_now);
            }
            if (o.verdict == V::Delivered && o.why == CLineMatcher::Why::Answer) {
                bool right = false;
                if (m_current < 0) {
                    right = o.body.startsWith("QMZT");
                } else {
                    // Equal frames are one command to the reader.
                    for (int j = 0; j <= m_current && !right; ++j)
                        right = m_commands[size_t(j)].frame == m_commands[size_t(m_current)].frame
                            && o.body == m_commands[size_t(j)].answer && m_answered[size_t(j)];
                }
                m_deliveries.push_back(Delivery{o.delivery, right});
            }
            if (o.verdict == V::OutOfStep && m_outOfStepAt < 0) {
                m_outOfStepAt = m_now;
                m_vouchedAtOutOfStep = m_matcher.VouchedThrough();
            }
            if (stopAtVerdict && (o.verdict == V::Delivered || o.verdict == V::Failed || o.verdict == V::OutOfStep)) {
                m_verdict = o;
                return;
            }
            if (m_now >= until && (m_line.empty() || m_line.top().at > m_now))
                return;
        }
    }

    const Row m_row;
    const bool m_plain;
    const std::vector<Command> m_commands;
    Command m_identity;
    CLineMatcher m_matcher;
    std::priority_queue<Arrival, std::vector<Arrival>, std::greater<Arrival>> m_line;
    std::vector<bool> m_answered;
    std::vector<Delivery> m_deliveries;
    CLineMatcher::Outcome m_verdict;
    Ms m_now = 0;
    Ms m_lastFrame = 0;
    long m_order = 0;
    int m_current = 0;
    bool m_lateUsed = false;
    bool m_strayUsed = false;
    bool m_incomplete = false;
    Ms m_outOfStepAt = -1;
    quint64 m_vouchedAtOutOfStep = 0;
};

std::string RowName(const ::testing::TestParamInfo<Row>& info)
{
    const char* transfer[] = {"ReadEvents", "FetchAll", "WriteAll", "PlainRead", "PlainWrite"};
    return std::string(transfer[int(info.param.transfer)]) + "_" + info.param.fault.name + "_latency"
        + std::to_string(info.param.latencyMs);
}

class TransferLine : public ::testing::TestWithParam<Row>
{
};

TEST_P(TransferLine, IsExactOrLoud)
{
    LineRun run(GetParam());
    run.Go();
    EXPECT_EQ(run.Verdict(), "");
}

std::vector<Row> AllRows()
{
    const Fault faults[] = {
        {"late2100", 2100},
        {"late2500", 2500},
        {"late3000", 3000},
        {"late3900", 3900},
        // A reply more than six seconds late went to a later command.
        {"late7000", 7000},
        {"twice0", 0, 0},
        {"twice30", 0, 30},
        {"twice300", 0, 300},
        {"twice700", 0, 700},
        // Copies more than two seconds after their reply were taken.
        {"twice2100", 0, 2100},
        {"twice3000", 0, 3000},
        // A copy taken as the answer of a command whose own reply is late.
        {"twice300Late2500", 2500, 300},
        // A copy 60 ms late taken when the answer is slower than the ones before.
        {"twice60Late300", 300, 60},
        // One copy on a line not known to repeat; after the first sixteen
        // equal replies it once passed as the next command's answer.
        {"strayCopy5", 0, -1, 5},
        {"strayCopy400", 0, -1, 400},
        {"strayCopyAfter20", 0, -1, 5, 20, 24},
    };
    std::vector<Row> rows;
    for (Transfer t : {Transfer::ReadEvents, Transfer::FetchAll, Transfer::WriteAll, Transfer::PlainRead,
                       Transfer::PlainWrite})
        for (const Fault& f : faults)
            for (int latency : {0, 20})
                rows.push_back(Row{t, f, latency});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, TransferLine, ::testing::ValuesIn(AllRows()), RowName);

// A reply delayed from 0 to 3500 ms, to a queued command (3000 ms window)
// and a direct one (2000 ms): one that comes while its caller waits
// reaches that caller, a later one nobody, and the next command of the
// same letter gets its own reply. (The line itself, with polls and tags,
// runs through the real link in ReplyDelaySweepThreadTest.)
class DelaySweep : public ::testing::TestWithParam<std::tuple<bool, int>>
{
};

TEST_P(DelaySweep, InTimeToItsCallerLateToNobody)
{
    const bool queued = std::get<0>(GetParam());
    const Ms delay = std::get<1>(GetParam());
    const Ms window = queued ? kTiming.queuedReplyMs : kTiming.replyByteMs;
    CLineMatcher matcher(CLineMatcher::Bounds{kLate, kGap});
    // A line whose habit is known, as after a search.
    const QByteArray poll = CReaderFrame::Build('C', "T", CReaderFrame::FramedMode);
    Ms now = 0;
    for (const char* answer : {"FFCTNOTAG", "FFCT0123456789"}) {
        matcher.Sent(poll, now, kTiming.replyByteMs);
        ASSERT_EQ(matcher.Frame(Framed(answer), now + 2, now + 2).verdict, V::Delivered);
        now += 500;
    }
    ASSERT_EQ(matcher.LineHabit(), CLineMatcher::Habit::Unknown);
    matcher.Tick(now += 1000);
    ASSERT_EQ(matcher.LineHabit(), CLineMatcher::Habit::Single);

    const QByteArray entry = Framed("FFLT0A0B0C0D0E");
    const QByteArray ask = CReaderFrame::Build('L', "T0001", CReaderFrame::FramedMode);
    const Ms sent = now;
    ASSERT_LE(matcher.GateUntil(ask, now), now);
    matcher.Sent(ask, now, window);
    // Time passes up to the reply, or the caller's window ends first.
    CLineMatcher::Outcome outcome;
    for (Ms t = now + 1; t < sent + delay && outcome.verdict == V::None; t += 50)
        outcome = matcher.Tick(std::min(t, sent + delay - 1));
    if (outcome.verdict == V::None)
        outcome = matcher.Frame(entry, sent + delay, sent + delay + 2);
    now = sent + delay + 2;
    if (delay < window) {
        EXPECT_EQ(outcome.verdict, V::Delivered);
        EXPECT_EQ(outcome.body, entry);
    } else if (delay > window) {
        EXPECT_EQ(outcome.verdict, V::Failed);
        // The late reply reaches nobody.
        EXPECT_EQ(matcher.Frame(entry, sent + delay, sent + delay + 2).verdict, V::Dropped);
    }
    // The next command gets its own reply, never the late one.
    const QByteArray next = CReaderFrame::Build('L', "P0001", CReaderFrame::FramedMode);
    now = std::max(now, matcher.GateUntil(next, now));
    matcher.Sent(next, now, window);
    const CLineMatcher::Outcome own = matcher.Frame(Framed("FFLP0006"), now + 2, now + 2);
    EXPECT_EQ(own.verdict, V::Delivered);
    EXPECT_EQ(own.body, Framed("FFLP0006"));
}

INSTANTIATE_TEST_SUITE_P(Delays, DelaySweep,
                         ::testing::Combine(::testing::Bool(), ::testing::Range(0, 3501, 250)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Queued" : "Direct") + "_"
                                 + std::to_string(std::get<1>(info.param)) + "ms";
                         });

} // namespace
