/*
 * Reads a framed reader's transponder list for the fetch-all transfer: CTransferRun sends each
 * request and this job checks the replies. Run first asks for the slot count with "P0002", then
 * asks each slot with "T" and its number, trying each request up to kTries times. Only after
 * run.Prove() does it keep the list in m_fetched and mark the job complete. Every early end leaves
 * the end flags at EndBeforeStart and returns 0, so the caller stores nothing.
 */
#include "CFetchAllJob.h"

#include "CHexDigits.h"
#include "CTransferRun.h"
#include "CReaderFrame.h"

namespace {

constexpr unsigned int kNoReplyText = 141;
constexpr unsigned int kReaderText = 14;
constexpr unsigned int kEmptyText = 230;

// A reply counts only when its length is exact, its third and fourth characters are 'L' and the
// expected kind, and its checksum holds.
bool framedReplyTo(const QString& reply, int size, QChar kind)
{
    return reply.size() == size && reply.at(2) == QLatin1Char('L') && reply.at(3) == kind
           && CReaderFrame::VerifyChecksum(reply);
}

} // namespace

CFetchAllJob::CFetchAllJob(const CLanguageHandler* language)
    : CTransferJob(language, {kNoReplyText, kReaderText, kEmptyText, CTransferRun::kOutOfStepText})
{
}

int CFetchAllJob::CountIn(const QString& reply)
{
    if (!framedReplyTo(reply, 10, QLatin1Char('P')))
        return -1;
    quint32 count = 0;
    // Characters 4 to 7 hold the count in hex, e.g. "0012" gives 18; digits that do not parse give
    // 0, which Run reports as an empty reader.
    if (!CHexDigits::HexToUInt(reply.mid(4, 4), &count))
        count = 0;
    return int(count);
}

QString CFetchAllJob::NumberIn(const QString& reply)
{
    if (!framedReplyTo(reply, 16, QLatin1Char('T')))
        return QString();
    // Only a transponder number is stored: garbage would be written back
    // to every reader later.
    const QString number = reply.mid(4, 10).toUpper();
    for (QChar c : number) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return QString();
    }
    return number;
}

qint64 CFetchAllJob::LeaseRefused(CTransferRun& run, int* endFlags)
{
    *endFlags = CTransferRun::EndBeforeStart;
    run.FailureBox(Text(kNoReplyText) + Text(kReaderText));
    return 0;
}

qint64 CFetchAllJob::Run(CTransferRun& run, int* endFlags)
{
    *endFlags = CTransferRun::EndBeforeStart;
    int count = -1;
    const auto outOfStep = [&] {
        run.FailureBox(Text(CTransferRun::kOutOfStepText));
        return qint64(0);
    };
    // Retrying ends at the first valid count, or once the run stops or the line is lost; the
    // checks below tell these cases apart.
    for (int attempt = 0; attempt < kTries && count < 0 && !run.IsStopping() && !run.LineLost(); ++attempt)
        count = CountIn(run.SendFramed('L', QStringLiteral("P0002")));
    if (run.IsStopping())
        return 0;
    if (run.OutOfStep())
        return outOfStep();
    if (count < 0) {
        run.FailureBox(Text(kNoReplyText) + Text(kReaderText));
        return 0;
    }
    if (count == 0) {
        run.Box(Text(kEmptyText), QMessageBox::Warning);
        return 0;
    }

    run.ProgressRange(count);
    QStringList fetched;
    fetched.reserve(count);
    for (int slot = 0; slot < count; ++slot) {
        run.ProgressPos(slot + 1);
        // Four upper-case hex digits, e.g. slot 26 asks "T001A".
        const QString request = QStringLiteral("T%1").arg(slot, 4, 16, QLatin1Char('0')).toUpper();
        QString number;
        for (int attempt = 0; attempt < kTries && number.isEmpty() && !run.LineLost(); ++attempt) {
            // A stop is checked before each send, so it ends the run between replies with the end
            // flags still at EndBeforeStart.
            if (run.IsStopping())
                return 0;
            number = NumberIn(run.SendFramed('L', request));
            if (run.OutOfStep())
                return outOfStep();
        }
        if (number.isEmpty()) {
            run.FailureBox(Text(kNoReplyText));
            return 0;
        }
        fetched << number;
    }
    // The list is taken over only when the line has vouched for every
    // reply: one shifted onto another slot shows itself only later.
    if (!run.Prove())
        return run.IsStopping() ? 0 : outOfStep();
    m_fetched = fetched;
    m_complete = true;
    *endFlags = CTransferRun::EndNormal;
    return count;
}
