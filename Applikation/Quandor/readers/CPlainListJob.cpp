#include "CPlainListJob.h"

#include "CHexDigits.h"
#include "CReaderFrame.h"

namespace {

QString hex2(int value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

CPlainListJob::CPlainListJob(const Params& params, const CLanguageHandler* language)
    : CTransferJob(language, {kNoAnswerText, CTransferRun::kOutOfStepText})
    , m_params(params)
{
}

qint64 CPlainListJob::LeaseRefused(CTransferRun& run, int* endFlags)
{
    *endFlags = CTransferRun::EndBeforeStart;
    m_end = End::NoAnswer;
    run.FailureBox(Text(kNoAnswerText));
    return 0;
}

qint64 CPlainListJob::Run(CTransferRun& run, int* endFlags)
{
    m_end = m_params.kind == Kind::Read ? Read(run) : Write(run);
    if (m_end == End::OutOfStep)
        run.FailureBox(Text(CTransferRun::kOutOfStepText));
    else if (m_end == End::NoAnswer || m_end == End::SettingsRefused)
        run.FailureBox(Text(kNoAnswerText));
    Q_UNUSED(endFlags);
    return m_entries.size();
}

CPlainListJob::End CPlainListJob::Read(CTransferRun& run)
{
    // The stored length counts the master: the list proper is 1 to L - 1.
    const QString lengthReply = run.SendPlain('Y', QString());
    if (run.OutOfStep())
        return End::OutOfStep;
    quint32 length = 0;
    // A refusal is no answer, not an empty reader.
    if (lengthReply.size() < 2 || !CHexDigits::HexToUInt(lengthReply.left(2), &length))
        return run.IsStopping() ? End::Stopped : End::NoAnswer;
    m_length = int(length);

    // The list stands only whole and proven: a read cut short, or whose
    // closing exchange failed, says nothing of what the reader holds, and
    // a part of it taken as the whole would withdraw the rest.
    QStringList read;
    for (quint32 i = 1; i < length; ++i) {
        m_position = int(i);
        QString entry = run.SendPlain('G', hex2(int(i)));
        // An answer read only after its window (the program paused, the
        // machine slept) is that try's failed one: asked once more, as the
        // framed transfers ask again, the reader's answer counts.
        if (entry.isEmpty() && !run.OutOfStep() && !run.IsStopping() && !run.LineLost())
            entry = run.SendPlain('G', hex2(int(i)));
        if (run.OutOfStep())
            return End::OutOfStep;
        if (!CWrenSettings::IsTransponderNumber(entry))
            return run.IsStopping() ? End::Stopped : End::NoAnswer;
        read << entry.toUpper();
    }
    if (!run.Prove())
        return run.OutOfStep() ? End::OutOfStep : run.IsStopping() ? End::Stopped : End::NoAnswer;
    m_entries = read;
    return End::Done;
}

bool CPlainListJob::Acknowledged(CTransferRun& run, char letter, const QString& data)
{
    return CReaderFrame::IsPlainAck(run.SendPlain(letter, data).toLatin1());
}

CPlainListJob::End CPlainListJob::Write(CTransferRun& run)
{
    const QStringList& numbers = m_params.numbers;
    const int n = int(numbers.size());
    const auto failed = [&run](End end) {
        if (run.OutOfStep())
            return End::OutOfStep;
        return run.IsStopping() ? End::Stopped : end;
    };
    m_position = 1;
    if (!Acknowledged(run, 'Z', hex2(n + 1)))
        return failed(End::NoAnswer);
    for (int i = 1; i <= n; ++i) {
        m_position = i + 1;
        const QString data = hex2(i) + numbers.at(i - 1);
        if (Acknowledged(run, 'S', data))
            continue;
        if (run.OutOfStep() || !run.Pause(run.Timing().plainResendPauseMs) || !Acknowledged(run, 'S', data))
            return failed(End::NoAnswer);
    }
    m_position = n + 1;
    const bool settings = !run.OutOfStep()
        && m_params.settings.SendTo([&run](char letter, const QString& data) { return run.SendPlain(letter, data); },
                                    m_params.switchTime);
    if (!settings)
        return failed(End::SettingsRefused);
    // The list is recorded only when the line has vouched for every
    // acknowledgement: one shifted onto another entry shows itself later.
    // A closing exchange that fails on a line still in step is no answer
    // (the line lost), not a line out of step.
    if (!run.Prove())
        return failed(End::NoAnswer);
    return End::Done;
}
