// The line's matcher on an invented clock: one script per row of its
// table, then random schedules drawn from the fault model the README
// states, checked against it.

#include "CLineMatcher.h"
#include "CReaderFrame.h"

#include <array>
#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <queue>
#include <random>
#include <vector>

namespace {

using Ms = CLineMatcher::Ms;
using V = CLineMatcher::Verdict;
using W = CLineMatcher::Why;

constexpr Ms kLate = 3500;
constexpr Ms kGap = 1000;
constexpr Ms kWindow = 2000;

// A framed body with its checksum; a leading '!' spoils the checksum, a
// leading '~' the first byte, a leading '^' the last (the checksum stays
// the unspoilt text's).
QByteArray Body(const char* text)
{
    QByteArray t(text);
    const bool spoil = t.startsWith('!');
    const bool spoilFirst = t.startsWith('~');
    const bool spoilLast = t.startsWith('^');
    if (spoil || spoilFirst || spoilLast)
        t.remove(0, 1);
    QByteArray cs = CReaderFrame::Checksum(t);
    if (spoil)
        cs[1] = cs[1] == '0' ? '1' : '0';
    if (spoilFirst)
        t[0] = 'X';
    if (spoilLast)
        t[t.size() - 1] = t.at(t.size() - 1) == '9' ? '8' : '9';
    return t + cs;
}

// A framed command: letter and data.
QByteArray Command(const char* text)
{
    return CReaderFrame::Build(text[0], QByteArray(text + 1), CReaderFrame::FramedMode);
}

// One step of a script: send a command ('S'), a frame arrives ('F'), time
// passes ('T'), the caller gives up ('C'), the gate is asked ('G',
// expecting `until`), whether a barrier settles the gate ('B', expecting
// `until` 1 or 0), or what stands after the last barrier or quiet line
// ('V', expecting `until` deliveries).
struct Step {
    char op;
    Ms at;
    const char* text;
    V verdict = V::None;
    W why = W::None;
    Ms until = -1;
};

struct Script {
    const char* name;
    std::vector<Step> steps;
    CLineMatcher::Habit habitAfter;
};

void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

class LineMatcherRows : public ::testing::TestWithParam<Script>
{
};

TEST_P(LineMatcherRows, AnswersAsItsTableSays)
{
    CLineMatcher matcher(CLineMatcher::Bounds{kLate, kGap});
    int index = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << "step " << index++ << " '" << step.op << "' at " << step.at);
        CLineMatcher::Outcome outcome;
        switch (step.op) {
        case 'S':
            ASSERT_LE(matcher.GateUntil(Command(step.text), step.at), step.at);
            matcher.Sent(Command(step.text), step.at, kWindow);
            continue;
        case 'G':
            EXPECT_EQ(matcher.GateUntil(Command(step.text), step.at), step.until);
            continue;
        case 'B':
            EXPECT_EQ(matcher.BarrierSettles(Command(step.text), step.at), step.until == 1);
            continue;
        case 'V':
            EXPECT_EQ(matcher.SettledThrough(), quint64(step.until));
            continue;
        case 'F': outcome = matcher.Frame(Body(step.text), step.at, step.at); break;
        case 'T': outcome = matcher.Tick(step.at); break;
        case 'C': outcome = matcher.Cancel(step.at); break;
        }
        EXPECT_EQ(int(outcome.verdict), int(step.verdict));
        EXPECT_EQ(int(outcome.why), int(step.why));
    }
    EXPECT_EQ(int(matcher.LineHabit()), int(GetParam().habitAfter));
}

using H = CLineMatcher::Habit;
const char* const kAck = "FFST\x06";
const char* const kNak = "FFST\x15";
const char* const kIdentity = "QMZT18";

// A line known to repeat: its first reply's copy came while a command of
// another form waited; the copy of the "no tag" answer is still owed.
std::vector<Step> Repeating(std::vector<Step> then)
{
    std::vector<Step> steps = {
        {'S', 0, "LP0003"}, {'F', 2, "FFLP0009", V::Delivered, W::Answer},
        {'S', 3, "CT"},     {'F', 40, "FFLP0009", V::Dropped, W::Copy},
        {'F', 41, "FFCTNOTAG", V::Delivered, W::Answer},
    };
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
}

// A line known to repeat nothing: two frames in a row came without copies.
std::vector<Step> Single(std::vector<Step> then)
{
    std::vector<Step> steps = {{'S', 0, "LP0003"}, {'F', 2, "FFLP0009", V::Delivered, W::Answer},
                               {'S', 3, "LE0000"}, {'F', 5, "FFLEA", V::Delivered, W::Answer},
                               {'S', 6, "CT"},     {'F', 8, "FFCTNOTAG", V::Delivered, W::Answer}};
    for (Step& s : then) {
        s.at += 10;
        if (s.op == 'G')
            s.until += 10;
    }
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
}

const Script kScripts[] = {
    {"FreshLineFirstFrame", {{'S', 0, "LE0000"}, {'F', 3, "FFLEA", V::Delivered, W::Answer}}, H::Unknown},
    // Unknown: a command whose answer may be the copy of a reply waits
    // until that copy's time is over, or for a barrier; one of another
    // form goes at once.
    {"UnknownLineWaitsForACopyOfItsForm",
     {{'S', 0, "LE0000"}, {'F', 3, "FFLEA", V::Delivered, W::Answer}, {'G', 4, "LE0001", V::None, W::None, 3 + kGap},
      {'B', 4, "LE0001", V::None, W::None, 1}, {'G', 4, "LP0003", V::None, W::None, 4},
      {'B', 4, "H", V::None, W::None, 0}},
     H::Unknown},
    // Two frames in a row without their copies, by time or by the next
    // frame (a copy comes right behind its frame): a line that repeats none.
    {"TwoFramesWithoutCopiesMakeASingleLine",
     {{'S', 0, "LE0000"}, {'F', 3, "FFLEA", V::Delivered, W::Answer}, {'T', 4 + kGap, ""},
      {'S', 5 + kGap, "LP0003"}, {'F', 7 + kGap, "FFLP0009", V::Delivered, W::Answer}, {'S', 8 + kGap, "CT"},
      {'F', 10 + kGap, "FFCTNOTAG", V::Delivered, W::Answer}, {'G', 11 + kGap, "CT", V::None, W::None, 11 + kGap}},
     H::Single},
    // One copy lost while the habit is learnt leaves it unknown: the next
    // copy is a copy, not the answer of the next command of its form.
    {"OneLostCopyWhileLearningProvesNothing",
     {{'S', 0, "ST0000"}, {'F', 2, kAck, V::Delivered, W::Answer}, {'T', 3 + kGap, ""},
      {'S', 4 + kGap, "ST0001"}, {'F', 6 + kGap, kAck, V::Delivered, W::Answer},
      {'B', 7 + kGap, "ST0002", V::None, W::None, 1}, {'S', 7 + kGap, "H"}, {'F', 10 + kGap, kAck, V::Dropped, W::Copy},
      {'F', 12 + kGap, kIdentity, V::Delivered, W::Answer}, {'S', 13 + kGap, "ST0002"},
      {'F', 15 + kGap, kNak, V::Delivered, W::Answer}},
     H::Repeats},
    {"CopyOfAnotherFormShowsARepeatingLine", Repeating({}), H::Repeats},
    // A spoilt reply whose copy comes good (the retry takes it), then a
    // lone lost copy: the good copy may have been the spoilt frame's, so
    // its own copy's absence shows nothing, and the line is not taken for
    // one that repeats none.
    {"ASpoiltReplysGoodCopyThenALostCopyKeepTheLineRepeating",
     {{'S', 0, "LE0000"}, {'F', 3, "!FFLEA", V::Delivered, W::Corrupt}, {'S', 4, "LE0000"},
      {'F', 5, "FFLEA", V::Delivered, W::Answer}, {'S', 10, "LP0003"}, {'F', 12, "FFLP0009", V::Delivered, W::Answer},
      {'T', 13 + kGap, ""}, {'S', 14 + kGap, "LP0004"}, {'F', 16 + kGap, "FFLP000A", V::Delivered, W::Answer},
      {'F', 20 + kGap, "FFLP000A", V::Dropped, W::Copy}},
     H::Repeats},
    // A barrier lost whole on a repeating line: its answer is looked for in
    // its form two late windows past its own, and then a barrier proves the
    // line again (not only after three).
    {"ABarrierProvesAgainTwoLateWindowsAfterOneWasLost",
     Repeating({{'S', 100, "H"}, {'T', 101 + kWindow, "", V::Failed, W::WindowOver}, {'T', 101 + kLate + kGap, ""},
                {'S', 102 + 3 * kLate + kGap, "H"},
                {'F', 103 + 3 * kLate + kGap, kIdentity, V::Delivered, W::Answer},
                {'V', 104 + 3 * kLate + kGap, "", V::None, W::None, 3}}),
     H::Repeats},
    // An identity reply with a model digit spoilt is its query's failed
    // try, not another identity; its good copy is the owed answer.
    {"ASpoiltIdentityIsItsQuerysFailedTry",
     {{'S', 0, "LE0000"}, {'F', 3, "FFLEA", V::Delivered, W::Answer}, {'S', 4, "H"},
      {'F', 6, "^QMZT18", V::Delivered, W::Corrupt}, {'F', 8, kIdentity, V::Dropped, W::LateAnswer},
      {'S', 9, "LP0003"}, {'F', 11, "FFLP0009", V::Delivered, W::Answer}},
     H::Unknown},
    // A repeating line: the copy of the last reply is dropped, however late
    // the answer comes after it.
    {"CopyThenAnswer",
     Repeating({{'S', 100, "CT"}, {'F', 101, "FFCTNOTAG", V::Held, W::Copy},
                {'F', 1900, "FFCT0123456789", V::Delivered, W::Answer}}),
     H::Repeats},
    // A copy comes right behind its frame: one behind a later frame is
    // outside the model.
    {"CopyBehindALaterFrameIsOutOfStep",
     Repeating({{'S', 100, "CT"}, {'F', 102, "FFCT0123456789", V::Delivered, W::Answer},
                {'F', 108, "FFCTNOTAG", V::OutOfStep, W::Unowed}}),
     H::Repeats},
    // Equal acknowledgements: two frames where one copy is owed, so one of
    // them answers; a refusal behind a copy is the refusal.
    {"TwoEqualAcknowledgements",
     Repeating({{'S', 100, "ST0000"}, {'F', 101, kAck, V::Delivered, W::Answer}, {'S', 102, "ST0001"},
                {'F', 103, kAck, V::Held, W::Copy}, {'F', 1500, kAck, V::Delivered, W::Answer}}),
     H::Repeats},
    {"RefusalBehindACopy",
     Repeating({{'S', 100, "ST0000"}, {'F', 101, kAck, V::Delivered, W::Answer}, {'S', 102, "ST0001"},
                {'F', 103, kAck, V::Held, W::Copy}, {'F', 1500, kNak, V::Delivered, W::Answer}}),
     H::Repeats},
    // One frame where two were owed: it was the copy once its time is
    // over, and the command's try failed (a repeating line lost a frame).
    {"OneFrameWhereTwoWereOwed",
     Repeating({{'S', 100, "ST0000"}, {'F', 101, kAck, V::Delivered, W::Answer}, {'S', 102, "ST0001"},
                {'F', 103, kAck, V::Held, W::Copy}, {'T', 2103, "", V::Failed, W::WindowOver}}),
     H::Repeats},
    // A spoilt copy (its first byte, or its checksum) among equal
    // acknowledgements is the waiting command's failed try.
    {"SpoiltFirstByteIsAFailedTry",
     Repeating({{'S', 100, "ST0000"}, {'F', 101, kAck, V::Delivered, W::Answer}, {'S', 102, "ST0001"},
                {'F', 110, "~FFST\x06", V::Delivered, W::Corrupt}}),
     H::Repeats},
    // A try that got no answer: its late answer is its retry's answer, and
    // until the other is in (its late window, and on a line that may
    // repeat a copy's gap more, is over) nothing of its form goes; one
    // barrier settles it sooner.
    {"OwedAnswerOfAnEarlierTry",
     {{'S', 0, "LE0003"}, {'T', 2001, "", V::Failed, W::WindowOver}, {'S', 2001, "LE0003"},
      {'F', 2003, "FFLEC", V::Delivered, W::Answer}, {'G', 2004, "LE0004", V::None, W::None, 2001 + kLate + kGap},
      {'B', 2004, "LE0004", V::None, W::None, 1}, {'G', 2004, "LP0003", V::None, W::None, 2004},
      {'F', 3000, "FFLEC", V::Dropped, W::LateAnswer}},
     H::Unknown},
    {"BarrierSettlesAnOwedTry",
     {{'S', 0, "LE0003"}, {'T', 2001, "", V::Failed, W::WindowOver}, {'S', 2001, "LE0003"},
      {'F', 2003, "FFLEC", V::Delivered, W::Answer}, {'S', 2004, "H"},
      {'F', 2010, kIdentity, V::Delivered, W::Answer}, {'G', 2011, "LE0004", V::None, W::None, 2011},
      {'V', 2011, "", V::None, W::None, 2}},
     H::Unknown},
    // An answer lost whose copy still comes: it may come a copy's gap
    // after the late bound, and no command of its form goes before.
    {"LostAnswersCopyAfterTheLateBound",
     {{'S', 0, "LE0003"}, {'T', 2001, "", V::Failed, W::WindowOver},
      {'G', 2001, "LE0004", V::None, W::None, kLate + kGap}, {'F', kLate + 400, "FFLED", V::Dropped, W::LateAnswer},
      {'B', kLate + 401, "LE0004", V::None, W::None, 1}, {'S', kLate + 401, "H"},
      {'F', kLate + 403, kIdentity, V::Delivered, W::Answer}, {'S', kLate + 404, "LE0004"},
      {'F', kLate + 406, "FFLEE", V::Delivered, W::Answer}},
     H::Single},
    {"OwedAnswerOnASingleLine",
     Single({{'S', 0, "LE0003"}, {'T', 2001, "", V::Failed, W::WindowOver}, {'S', 2001, "LE0003"},
             {'F', 2003, "FFLEC", V::Delivered, W::Answer}, {'F', 3000, "FFLEC", V::Dropped, W::LateAnswer},
             {'G', 3001, "LE0004", V::None, W::None, 3001}}),
     H::Single},
    {"LateAnswerAfterTheCallerGaveUp",
     Single({{'S', 0, "LP0000"}, {'C', 1000, "", V::Failed, W::Cancelled},
             {'F', 3400, "FFLP00A5", V::Dropped, W::LateAnswer}, {'S', 3401, "LP0001"},
             {'F', 3403, "FFLP0006", V::Delivered, W::Answer}}),
     H::Single},
    {"FrameBegunAfterTheWindowFailsTheCommandFirst",
     {{'S', 0, "LP0000"}, {'F', 2500, "FFLP00A5", V::Failed, W::WindowOver}}, H::Unknown},
    // A checksum that fails: the command's failed try; its own answer may
    // still come, for its retry.
    {"CorruptAnswerIsAFailedTry",
     {{'S', 0, "LE0000"}, {'F', 3, "!FFLEA", V::Delivered, W::Corrupt}, {'S', 4, "LE0000"},
      {'F', 6, "FFLEA", V::Delivered, W::Answer}},
     H::Unknown},
    {"SpoiltFrameForNobodyIsNoise",
     Single({{'F', 10, "!FFLEA", V::Dropped, W::Noise}, {'F', 20, "~FFLEA", V::Dropped, W::Noise}}), H::Single},
    // Outside the model: a frame nothing explains, a copy where none was
    // owed; the line then falls quiet before anything goes.
    {"FrameNoCommandAwaits",
     Single({{'F', 10, "FFLEB", V::OutOfStep, W::Unowed}, {'F', 20, "FFLEC", V::Dropped, W::Resync},
             {'G', 30, "LE0000", V::None, W::None, 6 + kLate + kGap - 10}, {'T', 6 + kLate + kGap - 20, ""},
             {'G', 6 + kLate + kGap - 20, "LE0000", V::None, W::None, 6 + kLate + kGap - 10}}),
     H::Single},
    {"CopyWhereNoneWasOwed", Single({{'F', 10, "FFCTNOTAG", V::OutOfStep, W::Unowed}}), H::Single},
    // A reply of a form nobody asked lately is the waiting try's failed
    // answer; one of a form asked lately, owed no more, shifted the replies.
    {"ReplyOfAFormNotAskedIsAFailedTry",
     Single({{'S', 0, "LP0003"}, {'F', 2, "FFSZ\x06", V::Failed, W::WrongForm}}), H::Single},
    {"ExtraFrameOfAFormAskedLately",
     Single({{'S', 0, "ST0000"}, {'F', 2, kAck, V::Delivered, W::Answer}, {'S', 3, "LP0003"},
             {'F', 5, kAck, V::OutOfStep, W::Unowed}}),
     H::Single},
    {"QuietLineEqualReplyIsTheAnswer",
     Single({{'S', 0, "LP0003"}, {'F', 2, "FFLP0009", V::Delivered, W::Answer}}), H::Single},
    // The barrier: once the identity is in, everything before it stands;
    // a reply shifted by a stray frame arrives where the identity is
    // awaited, and so does any other frame.
    {"BarrierVouchesForEveryDelivery",
     Single({{'S', 0, "ST0000"}, {'F', 2, kAck, V::Delivered, W::Answer}, {'S', 3, "H"},
             {'F', 5, kIdentity, V::Delivered, W::Answer}, {'V', 6, "", V::None, W::None, 5}}),
     H::Single},
    {"BarrierFindsAShiftedReply",
     Single({{'S', 0, "ST0000"}, {'F', 2, kAck, V::Delivered, W::Answer}, {'S', 3, "ST0001"},
             {'F', 4, kAck, V::Delivered, W::Answer}, {'S', 5, "H"}, {'F', 7, kNak, V::OutOfStep, W::Unowed}}),
     H::Single},
    {"BarrierTakesNoOtherFrame",
     Single({{'S', 0, "H"}, {'F', 2, "FFSZ\x06", V::OutOfStep, W::Unowed}}), H::Single},
};

INSTANTIATE_TEST_SUITE_P(Table, LineMatcherRows, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Random schedules, drawn from the fault model in the README's own words:
// the reader answers each try at most once and in order, late by up to the
// late bound, or loses it; a repeating line sends each frame's copy right
// behind it, within the copy's gap, and may lose a frame or a copy (a lone
// lost copy, an answer lost whose copy comes), but of two frames in a row
// it delivers at least one twice; replies are spoilt (their checksum or
// their first byte). Outside it: copies on a line that repeats none or
// later than their gap, replies beyond the late bound, two frames in a row
// seen once. The owner sends as the transfers do: a few tries of each
// command, one barrier where the gate says it settles the wait, and a
// barrier at the end (the quiet line only when that gets no answer).

constexpr int kBarrier = -2; // origin of an identity reply

struct Arrival {
    Ms at;
    long order;
    QByteArray body;
    int origin;  // the command whose answer it is (or repeats)
    bool late;   // its reply came after the late bound
    bool copy;
    bool operator>(const Arrival& o) const { return at != o.at ? at > o.at : order > o.order; }
};

enum Kind { kStrayCopy, kBeyondBound, kOther, kKinds };
const char* const kKindNames[] = {"a stray copy", "a reply beyond the late bound", "other"};

struct Tally {
    long schedules = 0, inside = 0;
    long insideWrong = 0, insideOutOfStep = 0;
    long loneLostCopies = 0, lostAnswersWithCopies = 0; // inside, as drawn
    long barriers = 0, barriersUnanswered = 0;
    long wrong[kKinds] = {};        // outside: schedules with a wrong delivery
    long lateFound[kKinds] = {};    // ... found out of step, later than a late window
    long neverFound[kKinds] = {};   // ... never found out of step
    long unsoundVouch = 0;          // a vouched delivery that was wrong
};

struct Schedule {
    unsigned seed;
    explicit Schedule(unsigned s) : seed(s) {}

    // Runs one schedule; false with a message when an invariant broke.
    bool Run(Tally& tally, std::string* why)
    {
        std::mt19937 rng(seed);
        auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };

        const bool repeats = chance(0.5);
        const double loss = chance(0.5) ? 0.0 : 0.15;       // a try's request or reply lost
        const double lone = repeats && chance(0.6) ? 0.2 : 0.0; // a repeating line loses a frame or its copy
        const double spoil = chance(0.7) ? 0.0 : 0.1;
        const double slow = chance(0.5) ? 0.0 : 0.2; // share of replies late by seconds
        // Outside the model, each in a tenth of the schedules.
        const bool beyond = chance(0.1);      // some replies later than the bound
        const bool strayCopies = chance(0.1); // copies on a line that repeats none, or late ones
        const bool twoInARow = repeats && chance(0.1); // two frames in a row seen once
        const Ms deadAt = chance(0.1) ? uni(0, 12000) : CLineMatcher::kNever;
        const int commands = uni(3, 30);

        // Commands: runs of one form with few distinct answers, so equal
        // answers are common.
        std::vector<QByteArray> frames, answers;
        const char* forms[] = {"LE", "ST", "CT", "LP"};
        const char* form = forms[uni(0, 3)];
        for (int k = 0; k < commands; ++k) {
            if (chance(0.15))
                form = forms[uni(0, 3)];
            const QByteArray f(form);
            if (f == "CT") {
                frames.push_back(Command("CT"));
                answers.push_back(Body(chance(0.8) ? "FFCTNOTAG" : "FFCT0123456789"));
            } else if (f == "ST") {
                frames.push_back(Command(QByteArray("ST" + QByteArray::number(k, 16).rightJustified(4, '0') + "0A0B0C0D0E").constData()));
                answers.push_back(Body(chance(0.9) ? kAck : kNak));
            } else {
                frames.push_back(Command(QByteArray(f + QByteArray::number(k, 16).rightJustified(4, '0')).constData()));
                answers.push_back(Body(QByteArray(f == "LE" ? "FFLE" : "FFLP").append(char('A' + uni(0, 2))).constData()));
            }
        }
        const QByteArray identityFrame = Command("H");
        const QByteArray identity = Body(kIdentity);

        CLineMatcher matcher(CLineMatcher::Bounds{kLate, kGap});
        std::priority_queue<Arrival, std::vector<Arrival>, std::greater<Arrival>> line;
        long order = 0;
        Ms now = 0, lastFrame = 0;
        bool seenOnce = false; // the last frame of a repeating line came once
        bool inside = !beyond && !strayCopies;
        long loneLost = 0, lostWithCopy = 0;
        struct Delivery { quint64 number; Ms at; int command; bool right; Kind kind; };
        std::vector<Delivery> deliveries;
        Ms outOfStepAt = -1;
        quint64 settledThrough = 0, vouchedThrough = 0;
        answeredSoFar.assign(size_t(commands), false);

        auto push = [&](Ms at, const QByteArray& body, int origin, bool late, bool copy) {
            if (at < deadAt)
                line.push(Arrival{at, order++, body, origin, late, copy});
        };
        // Its checksum, its first byte or its last data byte (an identity's
        // model digit) spoilt.
        auto spoilt = [&](const QByteArray& body) {
            QByteArray s = body;
            const int at = std::array<int, 3>{int(s.size()) - 1, 0, int(s.size()) - 3}[size_t(uni(0, 2))];
            s[at] = s[at] == 'X' ? 'Y' : 'X';
            return s;
        };
        // The reader's reply to one try (or nothing), in order behind what
        // is on the line already.
        auto reply = [&](int origin, Ms sent) {
            if (chance(loss))
                return;
            Ms lat = chance(slow) ? uni(0, int(kLate)) : uni(0, 40);
            bool late = beyond && chance(0.2);
            if (late)
                lat = kLate + uni(1, 2000);
            const Ms at = std::max(sent + lat, lastFrame + 1);
            // Behind slow replies and their copies an answer may come later
            // than the bound allows.
            if (at > sent + kLate) {
                late = true;
                inside = false;
            }
            lastFrame = at;
            const QByteArray good = origin == kBarrier ? identity : answers[size_t(origin)];
            const QByteArray body = chance(spoil) ? spoilt(good) : good;
            if (!repeats) {
                push(at, body, origin, late, false);
                if (strayCopies && chance(0.15)) {
                    lastFrame = at + uni(0, int(kGap));
                    push(lastFrame, chance(spoil) ? spoilt(good) : good, origin, late, true);
                }
                return;
            }
            // A repeating line: the copy right behind, within its gap
            // (later than that only outside the model).
            Ms copyAt = at + uni(0, int(kGap));
            if (strayCopies && chance(0.15))
                copyAt = at + kGap + uni(1, 1000);
            lastFrame = copyAt;
            bool loseFrame = false, loseCopy = false;
            if (chance(lone) && (!seenOnce || twoInARow)) {
                if (seenOnce)
                    inside = false;
                (chance(0.5) ? loseFrame : loseCopy) = true;
                (loseFrame ? lostWithCopy : loneLost) += 1;
            }
            seenOnce = loseFrame || loseCopy;
            if (!loseFrame)
                push(at, body, origin, late, false);
            if (!loseCopy)
                push(copyAt, chance(spoil) ? spoilt(good) : good, origin, late, true);
        };

        // Feeds what happens up to `until` (frames and the matcher's own
        // wakes); stops early at a verdict for the command on the line.
        CLineMatcher::Outcome verdict;
        int current = 0;
        bool barrierOnLine = false;
        auto runUntil = [&](Ms until, bool stopAtVerdict) {
            for (;;) {
                const Ms nextFrame = line.empty() ? CLineMatcher::kNever : line.top().at;
                const Ms next = std::min({nextFrame, matcher.NextWake(), until});
                if (next == CLineMatcher::kNever)
                    return;
                if (next > now)
                    now = next;
                CLineMatcher::Outcome o;
                int origin = -1;
                bool lateReply = false, copy = false;
                if (nextFrame <= now && nextFrame != CLineMatcher::kNever) {
                    const Arrival a = line.top();
                    line.pop();
                    origin = a.origin;
                    lateReply = a.late;
                    copy = a.copy;
                    if (origin >= 0)
                        answeredSoFar[size_t(origin)] = true;
                    o = matcher.Frame(a.body, a.at, a.at);
                } else {
                    o = matcher.Tick(now);
                }
                if (o.verdict == V::Delivered && o.why == W::Answer) {
                    Delivery d{o.delivery, now, current, false, kOther};
                    if (barrierOnLine) {
                        d.right = o.body == identity;
                    } else {
                        // Equal frames are one command to the reader: an
                        // answer to an earlier one of them is this one's.
                        for (int j = 0; j <= current && !d.right; ++j)
                            d.right = frames[size_t(j)] == frames[size_t(current)] && o.body == answers[size_t(j)]
                                && answeredSoFar[size_t(j)];
                    }
                    if (origin != (barrierOnLine ? kBarrier : current) && origin != -1)
                        d.kind = lateReply ? kBeyondBound : kStrayCopy;
                    else if (copy)
                        d.kind = kStrayCopy;
                    deliveries.push_back(d);
                }
                if (o.verdict == V::OutOfStep && outOfStepAt < 0) {
                    outOfStepAt = now;
                    settledThrough = matcher.SettledThrough();
                    vouchedThrough = matcher.VouchedThrough();
                }
                if (stopAtVerdict && (o.verdict == V::Delivered || o.verdict == V::Failed || o.verdict == V::OutOfStep)) {
                    verdict = o;
                    return;
                }
                if (now >= until && (line.empty() || line.top().at > now))
                    return;
            }
        };
        // Waits for the gate of frame; one barrier where it settles the
        // wait sooner.
        std::function<bool()> barrier;
        auto gateFor = [&](const QByteArray& frame, bool mayBarrier) {
            bool tried = false;
            for (;;) {
                matcher.Tick(now);
                const Ms gate = matcher.GateUntil(frame, now);
                if (gate <= now || outOfStepAt >= 0)
                    return;
                if (mayBarrier && !tried && matcher.BarrierSettles(frame, now)) {
                    tried = true;
                    barrier();
                    continue;
                }
                runUntil(gate, false);
            }
        };
        barrier = [&] {
            gateFor(identityFrame, false);
            if (outOfStepAt >= 0)
                return false;
            ++tally.barriers;
            matcher.Sent(identityFrame, now, kWindow);
            reply(kBarrier, now);
            barrierOnLine = true;
            verdict = CLineMatcher::Outcome();
            runUntil(CLineMatcher::kNever, true);
            barrierOnLine = false;
            const bool proven = verdict.verdict == V::Delivered && verdict.barrier;
            tally.barriersUnanswered += !proven;
            return proven;
        };

        for (current = 0; current < commands && outOfStepAt < 0; ++current) {
            for (int tries = 0; tries < 3 && outOfStepAt < 0; ++tries) {
                gateFor(frames[size_t(current)], true);
                if (outOfStepAt >= 0)
                    break;
                matcher.Sent(frames[size_t(current)], now, kWindow);
                reply(current, now);
                const Ms cancelAt = chance(0.05) ? now + uni(1, int(kWindow)) : CLineMatcher::kNever;
                verdict = CLineMatcher::Outcome();
                runUntil(cancelAt, true);
                if (verdict.verdict == V::None && outOfStepAt < 0)
                    verdict = matcher.Cancel(now);
                if (verdict.verdict == V::Delivered && verdict.why == W::Answer)
                    break;
            }
            if (chance(0.2))
                runUntil(now + uni(0, 3000), false);
        }
        current = commands - 1;
        // The transfer's end: a barrier, or the quiet line when it gets no
        // answer; then whatever is still on the line, to the last frame.
        if (outOfStepAt < 0 && !barrier()) {
            while (outOfStepAt < 0 && now < matcher.SettledAt())
                runUntil(matcher.SettledAt(), false);
        }
        runUntil(lastFrame + 1, false);

        ++tally.schedules;
        tally.inside += inside;
        bool anyWrong = false;
        Kind firstKind = kOther;
        Ms firstWrongAt = -1;
        for (const Delivery& d : deliveries) {
            if (!d.right && !anyWrong) {
                anyWrong = true;
                firstKind = d.kind;
                firstWrongAt = d.at;
            }
        }
        if (inside) {
            tally.loneLostCopies += loneLost;
            tally.lostAnswersWithCopies += lostWithCopy;
            tally.insideWrong += anyWrong;
            tally.insideOutOfStep += outOfStepAt >= 0;
            if (anyWrong || outOfStepAt >= 0) {
                *why = anyWrong ? "a wrong delivery inside the fault model" : "out of step inside the fault model";
                return false;
            }
            return true;
        }
        if (anyWrong) {
            ++tally.wrong[firstKind];
            if (outOfStepAt < 0)
                ++tally.neverFound[firstKind];
            else if (outOfStepAt - firstWrongAt > kLate)
                ++tally.lateFound[firstKind];
        }
        // A wrong delivery that a barrier or the quiet line passed is one
        // nothing tells apart (counted above as never found); any other
        // must not be vouched for.
        if (outOfStepAt >= 0) {
            for (const Delivery& d : deliveries) {
                if (d.number <= vouchedThrough && d.number > settledThrough && !d.right) {
                    ++tally.unsoundVouch;
                    *why = "a wrong delivery was vouched for";
                    return false;
                }
            }
        }
        return true;
    }

    std::vector<bool> answeredSoFar;
};

// Seeds that once broke an invariant, replayed first.
const unsigned kReplays[] = {20261222u, 20261240u, 20261251u, 20261259u, 20261273u, 20261316u, 20261345u,
                             20261812u, 20261900u, 20262910u, 20285177u, 20292245u, 20292610u, 20295115u,
                             20299630u, 20870195u, 21204383u};

TEST(LineMatcherProperty, RandomSchedulesKeepTheFaultModel)
{
    Tally tally;
    std::string why;
    for (unsigned seed : kReplays)
        EXPECT_TRUE(Schedule(seed).Run(tally, &why)) << "replay seed " << seed << ": " << why;

    unsigned first = std::getenv("LINE_MATCHER_FIRST") ? unsigned(std::strtoul(std::getenv("LINE_MATCHER_FIRST"), nullptr, 10)) : 20261211u;
    long count = 100000;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitized build runs the matcher some hundred times slower; the
    // plain build covers the full count.
    count = 2000;
#endif
    if (const char* only = std::getenv("LINE_MATCHER_SEED")) {
        first = unsigned(std::strtoul(only, nullptr, 10));
        count = 1;
    }
    std::printf("first seed %u, %ld schedules\n", first, count);
    int failures = 0;
    for (long i = 0; i < count; ++i) {
        const unsigned seed = first + unsigned(i);
        if (!Schedule(seed).Run(tally, &why) && ++failures <= 5)
            ADD_FAILURE() << "seed " << seed << ": " << why << " (replay: LINE_MATCHER_SEED=" << seed << ")";
    }
    std::printf("%ld schedules, %ld inside the fault model (%ld lone lost copies, %ld lost answers whose copy "
                "came); inside: %ld wrong, %ld out of step; %ld vouched wrongly; %ld barriers, %ld unanswered\n",
                tally.schedules, tally.inside, tally.loneLostCopies, tally.lostAnswersWithCopies, tally.insideWrong,
                tally.insideOutOfStep, tally.unsoundVouch, tally.barriers, tally.barriersUnanswered);
    for (int k = 0; k < kKinds; ++k) {
        std::printf("outside, wrong delivery by %s: %ld (%.2f%% of all); found later than a late window: %ld; "
                    "never found: %ld\n",
                    kKindNames[k], tally.wrong[k], 100.0 * double(tally.wrong[k]) / double(tally.schedules),
                    tally.lateFound[k], tally.neverFound[k]);
    }
    EXPECT_EQ(tally.insideWrong, 0);
    EXPECT_EQ(tally.insideOutOfStep, 0);
    EXPECT_EQ(tally.unsoundVouch, 0);
    EXPECT_GT(tally.loneLostCopies, 0);
    EXPECT_GT(tally.lostAnswersWithCopies, 0);
}

} // namespace
