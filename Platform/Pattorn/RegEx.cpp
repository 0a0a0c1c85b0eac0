#include "RegEx.h"

#include "ByteRuns.h"
#include "ExpressionReading.h"
#include "FileWalker.h"
#include "FolderHandle.h"
#include "HandlerGuard.h"
#include "LinePrefilter.h"
#include "ReadAhead.h"
#include "ReadFully.h"
#include "TraitsLock.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <locale>
#include <mutex>
#include <thread>

namespace pattorn {

namespace rc = boost::regex_constants;
using Results = FileMatch::Results;

// A match this close to where the search for it began follows closely (see
// MatcherOf::eachMatch).
constexpr std::ptrdiff_t kNear = 64;
// So many matches in a row that follow closely keep doing so.
constexpr std::size_t kCloseRun = 16;

class RegEx::Matcher : public MatchFormatter
{
public:
    // A match as found: the engine's results, or for an expression whose
    // matches are decided byte by byte (see LinePrefilter), only its
    // bounds, as it has no marks.
    struct Hit
    {
        const Results* results;
        const char* first;
        const char* second;

        // Appends each mark's bounds from "base" (-1 for a mark that took
        // no part); gives the number of marks.
        unsigned AppendSpans(const char* base, std::vector<int>& spans) const
        {
            if (!results) {
                spans.insert(spans.end(), {int(first - base), int(second - base)});
                return 1;
            }
            for (const auto& mark : *results) {
                spans.push_back(mark.matched ? int(mark.first - base) : -1);
                spans.push_back(mark.matched ? int(mark.second - base) : -1);
            }
            return unsigned(results->size());
        }
    };
    // A match and the line it starts in, counted from 1.
    using Visit = std::function<bool(const Hit&, unsigned line)>;

    virtual bool Search(const char* first, const char* last, rc::match_flag_type flags) const = 0;
    // Calls "visit" for every match; false from it ends the grep. "narrow":
    // the engine runs only where the line engine finds a match may be.
    virtual void Grep(const char* first, const char* last, rc::match_flag_type flags, bool narrow,
                      const Visit& visit) const = 0;
};

template <class Regex>
class RegEx::MatcherOf : public RegEx::Matcher
{
public:
    MatcherOf(Regex regex, std::unique_ptr<ExpressionReading> reading)
        : m_regex(std::move(regex)), m_reading(std::move(reading))
    {
    }

    bool Search(const char* first, const char* last, rc::match_flag_type flags) const override
    {
        Results results;
        bool found = false;
        const LinePrefilter* prefilter = prefilterFor(flags);
        if (prefilter && eachMatch(*prefilter, first, last, flags, results, [&](const Hit&, unsigned) {
                found = true;
                return false;
            }))
            return found;
        return boost::regex_search(first, last, results, m_regex, flags);
    }

    void Grep(const char* first, const char* last, rc::match_flag_type flags, bool narrow,
              const Visit& visit) const override
    {
        Results results;
        const char* visited = first;
        const LinePrefilter* prefilter = narrow ? prefilterFor(flags) : nullptr;
        if (prefilter && eachMatch(*prefilter, first, last, flags, results, [&](const Hit& hit, unsigned line) {
                visited = hit.second;
                return visit(hit, line);
            }))
            return;
        // Counts lines once over the text, up to each match's start; the
        // matches before "visited" were visited already.
        const char* counted = first;
        unsigned line = 1;
        boost::regex_grep(
            [&](const Results& found) {
                if (found[0].first < visited)
                    return true;
                if (counted < found[0].first) {
                    line += unsigned(ByteRuns::LineFeeds(counted, found[0].first));
                    counted = found[0].first;
                }
                return visit(Hit{&found, found[0].first, found[0].second}, line);
            },
            first, last, m_regex, flags);
    }

    Results Refind(const char* start, const char* last, rc::match_flag_type flags) const override
    {
        Results results;
        boost::regex_search(start, last, results, m_regex, flags);
        return results;
    }

    std::string Format(const Results& results, const std::string& format) const override
    {
        // The expression's own traits read the format, so formatting never
        // builds traits of its own (which would read the catalogue setting).
        return results.format(format, rc::format_all, m_regex);
    }

private:
    // The line filter for a search's flags, built on first use (the dot's
    // bytes depend on them); null where it cannot stand in for the engine.
    const LinePrefilter* prefilterFor(rc::match_flag_type flags) const
    {
        // The plain search, and those whose flags only narrow the dot.
        const rc::match_flag_type narrowing = rc::match_not_dot_newline | rc::match_not_dot_null;
        if (!m_reading || (flags & ~narrowing) != rc::match_default)
            return nullptr;
        const std::size_t slot =
            ((flags & rc::match_not_dot_newline) ? 1u : 0u) | ((flags & rc::match_not_dot_null) ? 2u : 0u);
        std::call_once(m_built[slot], [&] {
            m_prefilters[slot] = LinePrefilter::Create(
                *m_reading, flags,
                [&](const std::string& text) {
                    return boost::regex_match(text.data(), text.data() + text.size(), m_regex, flags);
                },
                [&](const std::string& text) {
                    Results results;
                    if (!boost::regex_search(text.data(), text.data() + text.size(), results, m_regex,
                                             flags | rc::match_continuous))
                        return SIZE_MAX;
                    return std::size_t(results[0].length());
                });
        });
        return m_prefilters[slot].get();
    }

    // Finds the matches the engine's own grep finds, each as "results",
    // until "found" (given the match's line) says stop. The engine runs
    // only from where the line filter says a match may start: to the end
    // of that line where every match lies within one, else to the text's
    // end; and it goes on from the end of the match as its own grep does.
    // It is given the file's start, so what lies before reads as in the
    // whole file; a match of a line also sees the line feed after it. An
    // exact expression's matches are the line filter's. False where the
    // engine gave up: how long it tries grows with the text it is given,
    // so whether it gives up is for the whole text to say, as without the
    // line filter.
    template <class Found>
    bool eachMatch(const LinePrefilter& prefilter, const char* first, const char* last, rc::match_flag_type flags,
                   Results& results, const Found& found) const
    {
        std::size_t lineFeeds = 0;
        if (prefilter.Exact()) {
            std::size_t width = 0;
            for (const char* at = first; (at = prefilter.NextMatch(at, last, width, lineFeeds)); at += width) {
                if (!found(Hit{nullptr, at, at + width}, unsigned(lineFeeds + 1)))
                    return true;
                if (prefilter.MatchesHoldLineFeeds())
                    lineFeeds += ByteRuns::LineFeeds(at, at + width);
            }
            return true;
        }
        // While matches follow closely, asking the line engine where the
        // next may start only adds a call: the engine finds it. Where they
        // keep doing so, the engine's own grep goes on from there (starting
        // a search costs more than a match of it), so long as the byte
        // before is all it reads of what lies before.
        const bool handOver = !m_reading->LooksBack();
        std::size_t close = 0;
        auto follows = [&close](const char* from, const char* match) {
            close = match - from < kNear ? close + 1 : 0;
            return close != 0;
        };
        if (!prefilter.Confined()) {
            LinePrefilter::Tally tally;
            const char* counted = first;
            for (const char* from = first; from < last;) {
                if (handOver && close >= kCloseRun)
                    return grepFrom(from, last, flags, counted, lineFeeds, found);
                // Two matches close together, as a line's pair, say
                // nothing of the next: the engine would search the text to
                // it by itself, at its own pace.
                const bool near = close >= 2;
                const char* start = near ? from : prefilter.NextStart(from, last, tally);
                if (!start)
                    return true;
                try {
                    // No match before "start": the engine's first from
                    // there is the next, or there is none.
                    if (!boost::regex_search(start, last, results, m_regex, flags, first))
                        return true;
                } catch (const std::runtime_error&) {
                    return false;
                }
                lineFeeds += ByteRuns::LineFeeds(counted, results[0].first);
                counted = results[0].first;
                if (!found(Hit{&results, results[0].first, results[0].second}, unsigned(lineFeeds + 1)))
                    return true;
                // A place the line engine found close by spared the engine
                // little either.
                follows(from, near ? results[0].first : start);
                from = results[0].second;
            }
            return true;
        }
        const char* from = first;
        const char* start = nullptr;
        const char* lineEnd = nullptr;
        LinePrefilter::Tally tally;
        while (from < last) {
            // Matches of a line hold no line feed: those before "from" are
            // all counted.
            if (handOver && close >= kCloseRun)
                return grepFrom(from, last, flags, from, lineFeeds, found);
            if (!prefilter.Next(from, last, start, lineEnd, tally, lineFeeds))
                return true;
            bool matched = false;
            try {
                matched = boost::regex_search(start, lineEnd, results, m_regex, flags, first);
            } catch (const std::runtime_error&) {
                return false;
            }
            if (!matched) {
                // Most often only the line's end was left of a line that
                // held matches: the next match tells whether they follow
                // closely.
                tally.Missed();
                if (lineEnd[-1] == '\n')
                    ++lineFeeds;
                from = lineEnd;
                continue;
            }
            if (!found(Hit{&results, results[0].first, results[0].second}, unsigned(lineFeeds + 1)))
                return true;
            tally.Followed(follows(from, results[0].first));
            from = results[0].second;
        }
        return true;
    }

    // The engine's own grep over [from, last), the text before "from"
    // searched already: its matches as "found" takes them, their lines
    // counted on from "counted". False where the engine gave up.
    template <class Found>
    bool grepFrom(const char* from, const char* last, rc::match_flag_type flags, const char* counted,
                  std::size_t lineFeeds, const Found& found) const
    {
        try {
            boost::regex_grep(
                [&](const Results& match) {
                    lineFeeds += ByteRuns::LineFeeds(counted, match[0].first);
                    counted = match[0].first;
                    return found(Hit{&match, match[0].first, match[0].second}, unsigned(lineFeeds + 1));
                },
                from, last, m_regex, flags | rc::match_prev_avail);
        } catch (const std::runtime_error&) {
            return false;
        }
        return true;
    }

    // Only read once compiled: workers match with it side by side.
    const Regex m_regex;
    const std::unique_ptr<ExpressionReading> m_reading;
    // Per kind of dot the search's flags ask for.
    mutable std::once_flag m_built[4];
    mutable std::unique_ptr<LinePrefilter> m_prefilters[4];
};

namespace {

using StandardRegex = boost::basic_regex<char, boost::cpp_regex_traits<char>>;
using RuntimeRegex = boost::basic_regex<char, boost::c_regex_traits<char>>;

// More matches than this in one file are not kept for a later report: the
// file is searched again while it is reported.
constexpr std::size_t kMaxKeptMatches = 20000;
// How many matches ahead of its report a match's text is fetched.
constexpr std::size_t kFetchAhead = 8;

std::locale userLocale()
{
    try {
        return std::locale("");
    } catch (...) {
        // The environment names a locale this system does not have.
        return std::locale::classic();
    }
}

// Compiles the pieces of an expression as the expression itself was
// compiled: the same traits (in the same locale) and options.
template <class Regex>
ExpressionReading::Compile piecesLike(const Regex& regex, rc::syntax_option_type options)
{
    return [&regex, options](const std::string& text) -> ExpressionReading::Piece {
        auto piece = std::make_shared<Regex>();
        piece->imbue(regex.getloc());
        piece->assign(text, options);
        return [piece](const std::string& subject, rc::match_flag_type flags) {
            return boost::regex_match(subject.data(), subject.data() + subject.size(), *piece, flags);
        };
    };
}

// The code of what the engine threw while matching. It gives up on an
// expression with a plain runtime error when the match grows too complex or
// deep.
int engineCode(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const boost::regex_error*>(&e))
        return int(error->code());
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return ENOMEM;
    if (dynamic_cast<const std::runtime_error*>(&e))
        return int(rc::error_complexity);
    return int(rc::error_unknown);
}

// The processors this process may run on: on fewer than the machine has
// (pinned, or in a container), workers beyond them only take turns with
// the caller, and the files they read ahead leave the cache before their
// report reads them again.
std::size_t usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::size_t(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

enum class Opened { Ready, Skipped, Failed };

// Opens a file for searching and tells its size; a problem as kind and code.
Opened openFile(const std::string& path, FolderHandle& folder, int& fd, std::size_t& size, int& kind, int& code)
{
    // Non-blocking, so a pipe put in a file's place since the listing
    // cannot stop the run.
    fd = folder.Open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        kind = RegEx::open_failed;
        code = errno;
        return Opened::Failed;
    }
    struct stat info;
    Opened result = Opened::Ready;
    if (fstat(fd, &info) != 0) {
        kind = RegEx::read_failed;
        code = errno;
        result = Opened::Failed;
    } else if (!S_ISREG(info.st_mode)) {
        result = Opened::Skipped;
    } else if (std::size_t(info.st_size) > RegEx::kMaxFileSize) {
        kind = RegEx::search_failed;
        code = EFBIG;
        result = Opened::Failed;
    } else {
        size = std::size_t(info.st_size);
        return result;
    }
    close(fd);
    fd = -1;
    return result;
}

// Reads a whole file into an outcome of its own.
void readInto(const std::string& path, FileOutcome& outcome, const std::function<bool(std::size_t)>& reserve)
{
    // A worker's own; its thread ends with the search.
    thread_local FolderHandle folder;
    int fd = -1;
    std::size_t size = 0;
    switch (openFile(path, folder, fd, size, outcome.kind, outcome.code)) {
    case Opened::Failed: outcome.read = FileOutcome::Read::Problem; return;
    case Opened::Skipped: outcome.read = FileOutcome::Read::Skipped; return;
    case Opened::Ready: break;
    }
    if (!reserve(size)) {
        close(fd);
        return;
    }
    if (!outcome.buffer || outcome.capacity < size) {
        outcome.buffer = NewFileBuffer(size);
        outcome.capacity = size;
    }
    const ssize_t got = ReadFully(fd, outcome.buffer.get(), size);
    if (got < 0) {
        outcome.read = FileOutcome::Read::Problem;
        outcome.kind = RegEx::read_failed;
        outcome.code = errno;
    } else {
        outcome.read = FileOutcome::Read::Done;
        outcome.size = std::size_t(got);
    }
    close(fd);
}

} // namespace

RegEx::RegEx() = default;
RegEx::~RegEx() = default;

int RegEx::SetExpression(const std::string& expression, bool icase)
{
    m_matcher.reset();
    m_error.clear();
    const rc::syntax_option_type flags = icase ? (boost::regbase::perl | boost::regbase::icase) : boost::regbase::perl;
    try {
        if (m_model == c_locale) {
            RuntimeRegex regex(expression, flags);
            auto reading = ExpressionReading::Read(expression, piecesLike(regex, flags));
            m_matcher = std::make_shared<MatcherOf<RuntimeRegex>>(std::move(regex), std::move(reading));
        } else {
            std::lock_guard<std::mutex> lock(TraitsLock());
            StandardRegex regex;
            // Unimbued, the standard traits read the global locale.
            const std::locale locale = m_model == native_locale ? userLocale() : std::locale();
            if (m_model == native_locale)
                regex.imbue(locale);
            regex.assign(expression, flags);
            auto reading = ExpressionReading::Read(expression, piecesLike(regex, flags));
            m_matcher = std::make_shared<MatcherOf<StandardRegex>>(std::move(regex), std::move(reading));
        }
        return 0;
    } catch (const boost::regex_error& e) {
        m_error = e.what();
        return int(e.code());
    } catch (const std::exception& e) {
        m_error = e.what();
        return int(rc::error_unknown);
    }
}

const std::vector<RegEx::FilesContinueInfo>* RegEx::FilesContinueErrorsFind() const
{
    return m_findProblems.empty() ? nullptr : &m_findProblems;
}

const std::vector<RegEx::FilesContinueInfo>* RegEx::FilesContinueErrorsGrep() const
{
    return m_grepProblems.empty() ? nullptr : &m_grepProblems;
}

bool RegEx::record(std::vector<FilesContinueInfo>& problems, const std::string& name, int kind, int code)
{
    problems.push_back({name, kind, code});
    return m_continue;
}

bool RegEx::readFile(const std::string& path, FolderHandle& folder, std::vector<FilesContinueInfo>& problems,
                     bool& done)
{
    done = false;
    int fd = -1;
    std::size_t size = 0;
    int kind = 0;
    int code = 0;
    switch (openFile(path, folder, fd, size, kind, code)) {
    case Opened::Failed: return record(problems, path, kind, code);
    case Opened::Skipped: return true;
    case Opened::Ready: break;
    }
    if (size > m_capacity) {
        m_buffer = NewFileBuffer(size);
        m_capacity = size;
    }
    const ssize_t got = ReadFully(fd, m_buffer.get(), size);
    const int error = errno;
    close(fd);
    if (got < 0)
        return record(problems, path, read_failed, error);
    m_size = std::size_t(got);
    done = true;
    return true;
}

std::vector<RegEx::Item> RegEx::list(const std::string& files, bool recurse)
{
    std::vector<Item> items;
    FileWalker::Walk(
        files, recurse,
        [&](const std::string& path) {
            items.push_back({path, false, 0});
            return true;
        },
        [&](const std::string& folder, int error) {
            items.push_back({folder, true, error});
            // Without continue nothing after the problem is searched.
            return m_continue;
        });
    return items;
}

void RegEx::run(const std::vector<Item>& items, std::vector<FilesContinueInfo>& problems, const Search& search,
                const Collect& collect, const Report& report)
{
    // The caller keeps a processor of its own: it waits for each file
    // awake (see ReadAhead::Take).
    const unsigned workers = unsigned(std::min<std::size_t>({usableProcessors() - 1, items.size(), 8}));
    if (!m_readAhead || workers == 0 || items.size() < 2) {
        for (const Item& item : items) {
            const bool go = item.folderProblem ? record(problems, item.path, search_failed, item.error)
                                               : search(item.path);
            if (!go)
                return;
        }
        return;
    }

    ReadAhead ahead(
        items.size(),
        [&](std::size_t index, FileOutcome& outcome, const ReadAhead::Reserve& reserve) {
            if (items[index].folderProblem)
                return;
            try {
                collect(items[index].path, outcome, reserve);
            } catch (...) {
                // Out of memory while keeping matches: the report searches again.
                outcome.spans.clear();
                outcome.lines.clear();
                outcome.tooMany = true;
            }
        },
        workers);
    for (std::size_t index = 0; index < items.size(); ++index) {
        const Item& item = items[index];
        FileOutcome& outcome = ahead.Take(index);
        bool go = true;
        if (item.folderProblem)
            go = record(problems, item.path, search_failed, item.error);
        else if (outcome.read == FileOutcome::Read::Problem)
            go = record(problems, item.path, outcome.kind, outcome.code);
        else if (outcome.tooMany)
            go = search(item.path);
        else if (outcome.read == FileOutcome::Read::Done)
            go = report(item.path, outcome);
        ahead.Release(index);
        if (!go)
            return;
    }
}

unsigned RegEx::FindFiles(const FindCallback& callback, const std::string& files, bool recurse,
                          rc::match_flag_type flags)
{
    m_findProblems.clear();
    if (!m_matcher)
        return 0;
    const std::shared_ptr<const Matcher> matcher = m_matcher;
    unsigned count = 0;
    const std::vector<Item> items = list(files, recurse);
    FolderHandle folder;

    auto search = [&](const std::string& path) {
        bool done = false;
        if (!readFile(path, folder, m_findProblems, done))
            return false;
        if (!done)
            return true;
        bool found = false;
        try {
            const char* first = fileStart();
            found = matcher->Search(first, first + m_size, flags);
        } catch (const std::exception& e) {
            return record(m_findProblems, path, search_failed, engineCode(e));
        }
        if (found) {
            ++count;
            // The callback's answer only ends the work on this file, which
            // is done already.
            callback(path);
        }
        return true;
    };
    auto collect = [&](const std::string& path, FileOutcome& outcome, const std::function<bool(std::size_t)>& reserve) {
        readInto(path, outcome, reserve);
        if (outcome.read != FileOutcome::Read::Done)
            return;
        try {
            outcome.found = matcher->Search(outcome.buffer.get(), outcome.buffer.get() + outcome.size, flags);
        } catch (const std::exception& e) {
            outcome.searchProblem = true;
            outcome.kind = search_failed;
            outcome.code = engineCode(e);
        }
    };
    auto report = [&](const std::string& path, FileOutcome& outcome) {
        if (outcome.searchProblem)
            return record(m_findProblems, path, search_failed, outcome.code);
        if (outcome.found) {
            ++count;
            callback(path);
        }
        return true;
    };
    run(items, m_findProblems, search, collect, report);
    return count;
}

unsigned RegEx::GrepFiles(const GrepCallback& callback, const std::string& files, bool recurse,
                          rc::match_flag_type flags)
{
    m_grepProblems.clear();
    if (!m_matcher)
        return 0;
    const std::shared_ptr<const Matcher> matcher = m_matcher;
    unsigned count = 0;
    const std::vector<Item> items = list(files, recurse);
    FolderHandle folder;

    // Searches a file on the calling thread, each match reported as found.
    auto search = [&](const std::string& path) {
        bool done = false;
        if (!readFile(path, folder, m_grepProblems, done))
            return false;
        if (!done)
            return true;
        const char* const first = fileStart();
        HandlerGuard guard;
        const unsigned before = count;
        auto visit = [&](const Matcher::Hit& hit, unsigned line) {
            ++count;
            const bool firstInFile = count == before + 1;
            auto report = [&](const FileMatch& match) { return guard.Run([&] { return callback(path, match); }); };
            if (hit.results)
                return report(FileMatch(*hit.results, first, line, firstInFile, *matcher));
            const int spans[2] = {int(hit.first - first), int(hit.second - first)};
            return report(FileMatch(spans, 1, first, first + m_size, line, firstInFile, flags, *matcher));
        };
        try {
            matcher->Grep(first, first + m_size, flags, m_lineFilter, visit);
        } catch (const std::exception& e) {
            guard.RethrowIfAny();
            return record(m_grepProblems, path, search_failed, engineCode(e));
        }
        guard.RethrowIfAny();
        return true;
    };
    // Searches a file ahead, keeping its matches.
    auto collect = [&](const std::string& path, FileOutcome& outcome, const std::function<bool(std::size_t)>& reserve) {
        readInto(path, outcome, reserve);
        if (outcome.read != FileOutcome::Read::Done)
            return;
        const char* const first = outcome.buffer.get();
        auto keep = [&](const Matcher::Hit& hit, unsigned line) {
            if (outcome.lines.size() == kMaxKeptMatches) {
                outcome.tooMany = true;
                return false;
            }
            outcome.marks = hit.AppendSpans(first, outcome.spans);
            outcome.lines.push_back(line);
            return true;
        };
        try {
            matcher->Grep(first, first + outcome.size, flags, m_lineFilter, keep);
        } catch (const std::exception& e) {
            outcome.searchProblem = true;
            outcome.code = engineCode(e);
        }
        if (outcome.tooMany) {
            outcome.spans.clear();
            outcome.lines.clear();
        }
        // The matches kept count against the budget too: many files ahead
        // may each hold thousands.
        if (!outcome.lines.empty())
            reserve(outcome.spans.capacity() * sizeof(int) + outcome.lines.capacity() * sizeof(unsigned));
    };
    // Reports what was found ahead, as the calling thread's search would.
    auto report = [&](const std::string& path, FileOutcome& outcome) {
        const char* const first = outcome.buffer.get();
        const std::size_t width = 2 * std::size_t(outcome.marks);
        for (std::size_t i = 0; i < outcome.lines.size(); ++i) {
            ++count;
            // The file was read on another core: its bytes are far from
            // this one, and fetching each match's text only when it is
            // reported would stall every report.
            if (i + kFetchAhead < outcome.lines.size())
                __builtin_prefetch(first + outcome.spans[width * (i + kFetchAhead)]);
            const FileMatch match(&outcome.spans[width * i], outcome.marks, first, first + outcome.size,
                                  outcome.lines[i], i == 0, flags, *matcher);
            if (!callback(path, match))
                return true; // the engine would not have gone on to its failure
        }
        if (outcome.searchProblem)
            return record(m_grepProblems, path, search_failed, outcome.code);
        return true;
    };
    run(items, m_grepProblems, search, collect, report);
    return count;
}

} // namespace pattorn
