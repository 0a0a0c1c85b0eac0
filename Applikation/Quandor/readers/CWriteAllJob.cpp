/*
 * Builds the framed entries of a write-all transfer from a reader's stored data and sends them on
 * a worker through CTransferRun: the count, every transponder, every time window, then the
 * parameter and mode settings. The static builders and reply checks are pure. Run calls them in
 * that fixed order and stops at the first refusal. Only after the run's Prove succeeds does it
 * clear the reader's update mark in the database, recording whether the mark was cleared or kept.
 */
#include "CWriteAllJob.h"

#include "CDBException.h"
#include "CDatabase.h"
#include "CHexDigits.h"
#include "CReaderIdList.h"
#include "CTransferRun.h"
#include "CReaderFrame.h"

#include <QSqlDatabase>

namespace {

// Language text numbers handed to CTransferJob so the worker can show them; kAck is the ASCII ACK
// control character expected in replies.
constexpr unsigned int kNoReplyText = 141;
constexpr unsigned int kWindowsText = 187;
constexpr unsigned int kTableText1 = 83;
constexpr unsigned int kTableText2 = 84;
constexpr QChar kAck(0x06);

} // namespace

CWriteAllJob::Params CWriteAllJob::FromPayload(const CReaderPayload& payload, qint32 readerId)
{
    Params params;
    // A payload whose reader was not found carries id 0.
    params.readerId = payload.found ? readerId : 0;
    params.transponders = payload.transponders;
    params.windows = payload.windows;
    params.parameterData = ParameterData(payload.parameter);
    params.modeData = ModeData(payload.mode);
    params.sent = payload;
    return params;
}

QString CWriteAllJob::CountData(int count)
{
    // A count of 3 gives "P00020003".
    return QStringLiteral("P0002") + CHexDigits::Hex4(quint32(count));
}

QString CWriteAllJob::TransponderEntry(int slot, const QString& number)
{
    // Slots start at 0: slot 0 with "0123456789" gives "T00000123456789".
    return QStringLiteral("T") + CHexDigits::Hex4(quint32(slot)) + number;
}

QString CWriteAllJob::ParameterData(const QString& strParameter)
{
    quint32 value = 0;
    if (!CHexDigits::HexToUInt(strParameter, &value))
        value = 0;
    return QStringLiteral("P0000") + CHexDigits::Hex4(value);
}

QString CWriteAllJob::ModeData(const QString& strModus)
{
    quint32 value = 0;
    for (QChar c : strModus) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        // Only leading decimal digits count: "12s" gives 12, so "P0001000C"; empty or non-numeric
        // text gives "P00010000".
        value = value * 10 + quint32(c.unicode() - '0');
    }
    return QStringLiteral("P0001") + CHexDigits::Hex4(value);
}

bool CWriteAllJob::Accepted(const QString& reply)
{
    // A reply whose checksum is wrong may not be the ACK it looks like;
    // sending the entry again does no harm.
    return reply.size() >= 5 && reply.at(4) == kAck && CReaderFrame::VerifyChecksum(reply);
}

bool CWriteAllJob::SettingAccepted(const QString& reply)
{
    return reply.size() == 7 && Accepted(reply);
}

bool CWriteAllJob::Answers(const QString& reply, const QString& data)
{
    // The reply must echo the entry's first letter after "FFS", so a transponder entry needs a
    // reply starting "FFST"; empty data never matches.
    return !data.isEmpty() && reply.size() >= 4 && reply.startsWith(QLatin1String("FFS")) && reply.at(3) == data.at(0);
}

CWriteAllJob::CWriteAllJob(const Params& params, const CLanguageHandler* language)
    : CTransferJob(language, {kNoReplyText, kWindowsText, kTableText1, kTableText2, CTransferRun::kOutOfStepText})
    , m_params(params)
{
}

bool CWriteAllJob::SendEntry(CTransferRun& run, const QString& data, bool secondSeries)
{
    // With secondSeries an entry gets up to 20 tries, and each of the last ten waits the retry
    // pause first. A stop, a lost line or a failed pause ends the tries at once.
    for (int series = 0; series < (secondSeries ? 2 : 1); ++series) {
        for (int attempt = 0; attempt < kTries; ++attempt) {
            if (run.IsStopping() || run.LineLost())
                return false;
            if (series == 1 && !run.Pause(run.Timing().writeRetryPauseMs))
                return false;
            const QString reply = run.SendFramed('S', data);
            // Once out of step, replies no longer line up with sends, so no further try is made.
            if (run.OutOfStep())
                return false;
            if (Answers(reply, data) && Accepted(reply))
                return true;
        }
    }
    return false;
}

bool CWriteAllJob::SendSetting(CTransferRun& run, const QString& data)
{
    // Every one of the ten sends goes out, accepted or not.
    bool accepted = false;
    for (int attempt = 0; attempt < kSettingSends; ++attempt) {
        if (run.IsStopping())
            return false;
        // A lost line ends the sends but still returns whether an earlier reply was accepted,
        // whereas a stop always returns false.
        if (run.LineLost())
            break;
        const QString reply = run.SendFramed('S', data);
        if (run.OutOfStep())
            return false;
        accepted = (Answers(reply, data) && SettingAccepted(reply)) || accepted;
    }
    return accepted;
}

bool CWriteAllJob::ClearMark(CTransferRun& run)
{
    QString error;
    // Without a database object the connection is a default QSqlDatabase, which is not open, so
    // the box is shown.
    QSqlDatabase db = m_params.database ? m_params.database->Connection(&error) : QSqlDatabase();
    if (!db.isOpen()) {
        run.Box(Text(kTableText1) + QStringLiteral("\n") + Text(kTableText2), QMessageBox::Critical);
        return false;
    }
    const CReaderPayload::Clearing clearing =
        CReaderPayload::ClearMarkIfUnchanged(m_params.database, m_params.readerId, m_params.sent);
    // A result that is neither Cleared nor Changed leaves both flags false, while ClearMark still
    // returns true.
    m_markCleared = clearing == CReaderPayload::Clearing::Cleared;
    m_markKept = clearing == CReaderPayload::Clearing::Changed;
    return true;
}

qint64 CWriteAllJob::LeaseRefused(CTransferRun& run, int* endFlags)
{
    Q_UNUSED(endFlags);
    // This path only shows the no-reply text and reports 0 transponders written.
    run.FailureBox(Text(kNoReplyText));
    return 0;
}

qint64 CWriteAllJob::Run(CTransferRun& run, int* endFlags)
{
    Q_UNUSED(endFlags);
    const int n = int(m_params.transponders.size());
    const auto refused = [&] {
        // An out-of-step run gets its own text; every other refusal gets the no-reply text.
        run.FailureBox(Text(run.OutOfStep() ? CTransferRun::kOutOfStepText : kNoReplyText));
        return qint64(0);
    };
    if (!SendEntry(run, CountData(n), false))
        return run.IsStopping() ? 0 : refused();
    for (int i = 0; i < n; ++i) {
        if (run.IsStopping())
            return 0;
        run.ProgressPos(i + 1);
        if (!SendEntry(run, TransponderEntry(i, m_params.transponders.at(i)), true))
            return run.IsStopping() ? 0 : refused();
    }
    run.ProgressText(QStringLiteral("\n") + Text(kWindowsText));
    for (int j = 0; j < m_params.windows.size(); ++j) {
        if (run.IsStopping())
            return 0;
        // Window positions continue from the transponders' count, toward the EntryCount bound.
        run.ProgressPos(n + j);
        if (!SendEntry(run, m_params.windows.at(j), true))
            return run.IsStopping() ? 0 : refused();
    }
    if (!SendSetting(run, m_params.parameterData) || !SendSetting(run, m_params.modeData))
        return run.IsStopping() ? 0 : refused();
    if (run.IsStopping())
        return 0;
    // The mark is cleared only when the line has vouched for every
    // acknowledgement: one shifted onto another entry shows itself later.
    if (!run.Prove())
        return run.IsStopping() ? 0 : refused();
    try {
        if (!ClearMark(run))
            return 0;
    } catch (const CDBException& e) {
        run.Box(e.m_strError, QMessageBox::Warning);
        return 0;
    }
    // The transponder count is returned even when the mark had to be kept.
    return n;
}
