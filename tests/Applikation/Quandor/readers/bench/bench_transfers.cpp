// bench_transfers: what writing all data to a framed reader and fetching it
// back cost the program, next to what they cost the serial line. A
// simulated Egret with no latency answers on a pseudo-terminal; the
// transponder table holds 10,000 rows, 1,000 of them the reader's, each
// with a schema of four windows (5,000 entries written).
//   floor   - the same frames straight through the link under one lease
//             (pseudo-terminal, simulator and link)
//   run     - the whole transfer: lists built, worker, retries logic,
//             progress, and for the fetch the matching and the database
//   program - run - floor: the program's own cost
//   line    - every request and reply at 57,200 baud, 10 bits a byte
//   database - the fetch's matching and its one transaction alone
// Goal: program at most a tenth of line; the fetch's database part under
// 0.5 s.
// Then, on their own simulated readers:
//   connect - a Kite from Connect() to the polling thread running (the
//             search's own exchanges take a few milliseconds of that);
//             goal: within 100 ms
//   list    - a Wren's list of [list entries] read and sent (its Part's
//             queued commands under the lease) at 9,600 baud, floor and
//             line as above
// Usage: bench_transfers [reader's transponders] [rows in the table]
//                        [list entries]
#include "BenchFixture.h"
#include "CDatabase.h"
#include "CFerrold_Handler.h"
#include "CFerrold_Schema.h"
#include "CFetchAllJob.h"
#include "CPlainListJob.h"
#include "CReaderFrame.h"
#include "CFetchedListStore.h"
#include "CSimulatedReader.h"
#include "CTransferRun.h"
#include "CWriteAllJob.h"
#include "CtblTransponder.h"
#include "CtblZeitschema.h"
#include "CReaderLink.h"

#include <CLanguageHandler.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Each simulated reader gets its own port, so the Egret, the Kite and the Wren never share one
// registration.
constexpr int kPort = 78;
constexpr int kConnectPort = 79;
constexpr int kListPort = 80;
// Ten bits a byte at 57,200 baud is 10 / 57200 s, about 0.1748 ms a byte; the line figures
// multiply byte counts by this.
constexpr double kMsPerByte = 10.0 / 57200.0 * 1000.0;
// The same rule at 9,600 baud gives about 1.0417 ms a byte, which is used for the Wren's plain
// list.
constexpr double kPlainMsPerByte = 10.0 / 9600.0 * 1000.0;

// Creates the schema and four windows with identities 100 to 103, plus reader 1. It then inserts
// `rows` transponders, where the first `own` carry reader "1" and the others "2;3", and all of
// them use window 100.
void fill(const QString& file, int own, int rows)
{
    CDatabase db({CDatabase::Kind::Sqlite, file});
    QString error;
    CFerrold_Schema::Prepare(db, &error);
    QSqlQuery q(db.Connection());
    // One transaction around every insert, so the 10,000 rows are committed once and not row by
    // row.
    q.exec("BEGIN");
    for (int k = 0; k < 4; ++k)
        q.exec(QStringLiteral("INSERT INTO tblZeitschema (ID_Zeitschema, strBezeichnung, strVon, strBis, boolMontag,"
                              " boolFreitag) VALUES (%1, 'Work', '0730', '1600', 1, 1)")
                   .arg(100 + k));
    q.exec("INSERT INTO tblLeser (ID_Leser, strBezeichnung, strLeserTyp, strParameter, strModus)"
           " VALUES (1, 'Gate', 'Egret', 'A5', '131')");
    QSqlQuery t(db.Connection());
    t.prepare("INSERT INTO tblTransponder (strTransponderNummer, strLeser_IDS, Zeitfenster_ID) VALUES (?, ?, 100)");
    for (int i = 0; i < rows; ++i) {
        // The row index becomes a 10-digit uppercase hex number, so index 255 is stored as
        // "00000000FF".
        t.addBindValue(QStringLiteral("%1").arg(i, 10, 16, QChar('0')).toUpper());
        t.addBindValue(i < own ? QStringLiteral("1") : QStringLiteral("2;3"));
        t.exec();
    }
    q.exec("COMMIT");
}

// Returns the wall time in milliseconds from Start() until the run is no longer active. The
// progress maximum is `upper`, and the wait is bounded at 300,000 ms.
double runOf(CReaderLink& link, CLanguageHandler& language, int upper,
             std::function<qint64(CTransferRun&, int*)> work)
{
    QObject owner;
    CTransferRun run(link, nullptr, &owner);
    run.OpenProgress(&language, upper, QStringLiteral("\nbench"));
    CTransferRun::Body body;
    body.work = std::move(work);
    // No wait cursor, so the benchmark needs no cursor handling in the offscreen session.
    body.waitCursor = false;
    QElapsedTimer clock;
    clock.start();
    run.Start(std::move(body));
    bench::WaitFor([&run] { return !run.IsActive(); }, 300000);
    return double(clock.nsecsElapsed()) / 1e6;
}

// The vector is taken by value, so sorting leaves the caller's order alone. With 3 rounds this
// picks index 1 and with 5 rounds index 2; for an even count it takes the upper of the two middle
// values.
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Each figure the median of the rounds, taken apart.
struct Figures {
    // Each median is taken over its own list, so floor, run and database may come from different
    // rounds. databaseMs stays 0 unless database times were pushed, which only the fetch does.
    double floorMs = 0, runMs = 0, lineMs = 0, databaseMs = 0;
    std::vector<double> floors, runs, databases;
    void add(double floor, double run) { floors.push_back(floor), runs.push_back(run); }
    void settle()
    {
        floorMs = median(floors), runMs = median(runs);
        if (!databases.empty())
            databaseMs = median(databases);
    }
};

void report(const char* what, const Figures& f)
{
    // The program's own cost is run minus floor. For example, run 900 ms and floor 400 ms give 500
    // ms, and against a line of 6,000 ms the ratio is 0.083, within the 0.1 goal.
    const double program = f.runMs - f.floorMs;
    std::printf("%-9s floor %8.1f ms  run %8.1f ms  program %7.1f ms  line %8.1f ms  ratio program/line %.3f"
                " (goal <= 0.1)\n",
                what, f.floorMs, f.runMs, program, f.lineMs, program / f.lineMs);
}

} // namespace

int main(int argc, char** argv)
{
    // std::atoi yields 0 for a non-numeric argument, which leaves the reader with no transponders.
    const int own = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rows = argc > 2 ? std::atoi(argv[2]) : 10000;
    // Settings and data go under a temporary home through the XDG variables. The offscreen
    // platform lets QApplication start without a display; all three must be set before
    // QApplication is constructed.
    QTemporaryDir home;
    for (const char* folder : {"config", "data"})
        QDir(home.path()).mkpath(folder);
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Velmora");
    QCoreApplication::setApplicationName("Quandor");

    CSimulatedReader reader(CSimulatedReader::Egret);
    reader.SetLatency(0);
    // Zero latency leaves only the pseudo-terminal, the simulator and the link in the floor.
    reader.RegisterAs(kPort);
    CLanguageHandler language(0, home.path() + "/lang");
    CReaderLink link(&language);
    link.Connect(kPort);
    if (!bench::WaitFor([&link] { return link.IsPollingRunning(); }, 10000)) {
        std::fprintf(stderr, "the simulated reader was not found\n");
        return 1;
    }
    const QString file = home.path() + "/bench.mdb";
    // The database file lives in the temporary home and is filled before the handler opens it.
    fill(file, own, rows);
    CFerrold_Handler db(&language, {CDatabase::Kind::Sqlite, file});
    // Requery so the handler's cached tables hold the rows that fill() wrote directly through SQL.
    db.Get_Ptr_To_tblTransponder()->_Requery();
    db.Get_Ptr_To_tblZeitschema()->_Requery();
    std::printf("%d transponders of the reader, %d rows in the table\n", own, rows);

    Figures write, fetch;
    for (int round = 0; round < 3; ++round) {
        // Writing: the frames alone, then the whole run from the stored rows.
        CWriteAllJob::Params params =
            CWriteAllJob::FromPayload(CReaderPayload::Read(db.GetDatabase(), 1, CReaderPayload::Form::Framed), 1);
        // The frames the floor sends are one count frame, one entry per transponder, the windows,
        // then the parameter data and the mode data ten times each.
        QStringList frames{CWriteAllJob::CountData(int(params.transponders.size()))};
        for (int i = 0; i < params.transponders.size(); ++i)
            frames << CWriteAllJob::TransponderEntry(i, params.transponders[i]);
        frames << params.windows;
        for (int i = 0; i < 10; ++i)
            frames << params.parameterData;
        for (int i = 0; i < 10; ++i)
            frames << params.modeData;
        write.lineMs = 0;
        for (const QString& data : frames)
            write.lineMs += (data.size() + 6 + 9) * kMsPerByte;

        // The floor times only the SendCommand calls under one lease; building the frame list is
        // outside the clock.
        const CLinkLease lease = link.TakeLink();
        QElapsedTimer clock;
        clock.start();
        for (const QString& data : frames)
            link.SendCommand(lease, 'S', data, 1);
        const double floor = double(clock.nsecsElapsed()) / 1e6;
        link.ReleaseLink(lease);

        // Rebuilding the parameters from the database and making the job is timed as `build` and
        // added to the run, so the run's figure includes the list building.
        clock.restart();
        params = CWriteAllJob::FromPayload(CReaderPayload::Read(db.GetDatabase(), 1, CReaderPayload::Form::Framed), 1);
        params.database = db.GetDatabase();
        auto job = std::make_shared<CWriteAllJob>(params, &language);
        const double build = double(clock.nsecsElapsed()) / 1e6;
        const double run = build + runOf(link, language, job->EntryCount(),
                                         [job](CTransferRun& r, int* flags) { return job->Run(r, flags); });
        write.add(floor, run);
        // The simulated reader must now hold exactly `own` transponders; otherwise nothing
        // measured is meaningful, and the program stops with 1.
        if (reader.TransponderCount() != own) {
            std::fprintf(stderr, "the write did not arrive\n");
            return 1;
        }

        // Fetching back into a table that lost a quarter of them.
        QSqlQuery q(db.GetDatabase()->Connection());
        // With own = 1000, identities up to 250 are deleted and those up to 500 lose their reader.
        // The rows 251 to 500 therefore lose their reader and come back from the fetch as matches
        // to extend.
        q.exec(QStringLiteral("DELETE FROM tblTransponder WHERE ID_Transponder <= %1").arg(own / 4));
        q.exec(QStringLiteral("UPDATE tblTransponder SET strLeser_IDS = '' WHERE ID_Transponder <= %1").arg(own / 2));
        db.Get_Ptr_To_tblTransponder()->_Requery();
        // One request of 5+6+10+2 = 23 bytes and `own` requests of 29 bytes each. For 1000
        // transponders that is 29,023 bytes, about 5,074 ms.
        fetch.lineMs = (5 + 6 + 10 + 2) * kMsPerByte + own * (5 + 6 + 16 + 2) * kMsPerByte;
        const CLinkLease again = link.TakeLink();
        clock.restart();
        link.SendCommand(again, 'L', QStringLiteral("P0002"), 1);
        for (int i = 0; i < own; ++i)
            link.SendCommand(again, 'L', QStringLiteral("T%1").arg(i, 4, 16, QChar('0')).toUpper(), 1);
        const double fetchFloor = double(clock.nsecsElapsed()) / 1e6;
        link.ReleaseLink(again);

        auto fetchJob = std::make_shared<CFetchAllJob>(&language);
        // The fetch run covers the reader exchanges only. Matching against reader "1" and storing
        // are timed after it as the database part, and both parts are summed into the run figure.
        const double slotMs =
            runOf(link, language, 1, [fetchJob](CTransferRun& r, int* flags) { return fetchJob->Run(r, flags); });
        clock.restart();
        CFetchedListStore store(db);
        const auto plan = CFetchedListStore::Match(*db.Get_Ptr_To_tblTransponder(), fetchJob->Fetched(), "1");
        QString error;
        // Any result other than Stored ends the benchmark with the error text, since the database
        // figure would be meaningless.
        if (store.Store(plan, 1, &error) != CFetchedListStore::Result::Stored) {
            std::fprintf(stderr, "the fetch was not stored: %s\n", qPrintable(error));
            return 1;
        }
        const double database = double(clock.nsecsElapsed()) / 1e6;
        fetch.add(fetchFloor, slotMs + database);
        fetch.databases.push_back(database);
        if (round == 0)
            std::printf("fetch added %d, extended %d, removed %d\n", int(plan.added.size()),
                        int(plan.extended.size()), int(plan.removed.size()));
        // The table as it was for the next round.
        q.exec("DELETE FROM tblTransponder");
        q.exec("INSERT INTO tblTransponder (strTransponderNummer, strLeser_IDS, Zeitfenster_ID) "
               "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < "
               + QString::number(rows - 1) + ") SELECT printf('%010X', i), CASE WHEN i < " + QString::number(own)
               + " THEN '1' ELSE '2;3' END, 100 FROM c");
        // Requery again, since the rows changed behind the handler's cached table.
        db.Get_Ptr_To_tblTransponder()->_Requery();
    }
    write.settle();
    fetch.settle();
    std::printf("median of 3 rounds\n");
    report("write", write);
    report("fetch", fetch);
    std::printf("fetch  database part %.1f ms (goal < 500 ms)\n", fetch.databaseMs);
    // The Egret's port is closed before the Kite and the Wren get their own links.
    link.ClosePort();

    // Connecting a Kite: Connect() to the polling thread running.
    {
        CSimulatedReader kite(CSimulatedReader::Kite);
        kite.SetLatency(0);
        kite.RegisterAs(kConnectPort);
        std::vector<double> connects;
        // Each of the 5 rounds uses a fresh link, so every Connect() starts a full search; the
        // link is closed at the end of each round.
        for (int round = 0; round < 5; ++round) {
            CReaderLink other(&language);
            QElapsedTimer clock;
            clock.start();
            other.Connect(kConnectPort);
            if (!bench::WaitFor([&other] { return other.IsPollingRunning(); }, 20000)) {
                std::fprintf(stderr, "the simulated Kite was not found\n");
                return 1;
            }
            connects.push_back(double(clock.nsecsElapsed()) / 1e6);
            other.ClosePort();
        }
        std::printf("connect a Kite: median of 5 %.1f ms (goal <= 100 ms)\n", median(connects));
    }

    // A Wren's list, read and sent.
    {
        // The list size comes from the third argument and defaults to 20. Entries are set on the
        // Wren before it registers.
        const int entries = argc > 3 ? std::atoi(argv[3]) : 20;
        CSimulatedReader wren(CSimulatedReader::Wren);
        wren.SetLatency(0);
        wren.SetPacing(true);
        wren.SetMaster("0A0B0C0D0E");
        QStringList numbers;
        for (int i = 1; i <= entries; ++i) {
            // Numbers are 0x1A2B3C00 + i in ten uppercase hex digits, so entry 1 is "001A2B3C01".
            numbers << QStringLiteral("%1").arg(0x1A2B3C00 + i, 10, 16, QChar('0')).toUpper();
            wren.SetListEntry(i, numbers.last().toLatin1());
        }
        wren.RegisterAs(kListPort);
        CReaderLink plain(&language);
        plain.Connect(kListPort);
        if (!bench::WaitFor([&plain] { return plain.IsPollingRunning(); }, 30000)) {
            std::fprintf(stderr, "the simulated Wren was not found\n");
            return 1;
        }
        // Two uppercase hex digits, so 10 becomes "0A"; indices above 255 would take three digits.
        const auto hex2 = [](int v) { return QStringLiteral("%1").arg(v, 2, 16, QChar('0')).toUpper(); };
        // Every frame of each run, with its reply, at 9,600 baud.
        QList<QPair<char, QString>> readFrames{{'Y', QString()}};
        for (int i = 1; i <= entries; ++i)
            readFrames.append({'G', hex2(i)});
        CPlainListJob::Params writeParams;
        writeParams.kind = CPlainListJob::Kind::Write;
        writeParams.numbers = numbers;
        writeParams.switchTime = QStringLiteral("5");
        QList<QPair<char, QString>> writeFrames{{'Z', hex2(entries + 1)}};
        for (int i = 1; i <= entries; ++i)
            writeFrames.append({'S', hex2(i) + numbers.at(i - 1)});
        // SendTo hands each settings frame to this collector, which appends it to writeFrames and
        // answers "\x06". The send's line figure and floor therefore include the settings frames
        // as well.
        writeParams.settings.SendTo([&](char letter, const QString& data) {
            writeFrames.append({letter, data});
            return QStringLiteral("\x06");
        }, writeParams.switchTime);
        // Each frame counts its data length plus 3, plus the reply bytes, plus 2. For example, an
        // 'S' frame with 12 characters is 12+3+1+2 = 18 bytes, about 18.75 ms.
        const auto lineOf = [](const QList<QPair<char, QString>>& frames, int replyBytes) {
            double ms = 0;
            for (const auto& f : frames)
                ms += (f.second.size() + 3 + replyBytes + 2) * kPlainMsPerByte;
            return ms;
        };
        Figures read, sent;
        // Read replies are counted as 10 bytes each and send replies as 1 byte.
        read.lineMs = lineOf(readFrames, 10);
        sent.lineMs = lineOf(writeFrames, 1);
        for (int round = 0; round < 3; ++round) {
            // Each round measures the read and then the send; each is a floor under a lease
            // followed by the whole job.
            for (Figures* f : {&read, &sent}) {
                const bool reading = f == &read;
                const CLinkLease lease = plain.TakeLink();
                QElapsedTimer clock;
                clock.start();
                for (const auto& frame : reading ? readFrames : writeFrames)
                    plain.SendCommand(lease, frame.first, frame.second, CReaderFrame::PlainMode);
                const double floor = double(clock.nsecsElapsed()) / 1e6;
                plain.ReleaseLink(lease);
                // A copy of writeParams with only the kind changed, so both jobs carry the same
                // numbers and switch time.
                CPlainListJob::Params params = writeParams;
                params.kind = reading ? CPlainListJob::Kind::Read : CPlainListJob::Kind::Write;
                auto job = std::make_shared<CPlainListJob>(params, &language);
                const double run =
                    runOf(plain, language, 1, [job](CTransferRun& r, int* flags) { return job->Run(r, flags); });
                // A job that did not end Done stops the benchmark, since its time would not be a
                // complete transfer.
                if (job->GetEnd() != CPlainListJob::End::Done) {
                    std::fprintf(stderr, "the Wren's list was not %s\n", reading ? "read" : "sent");
                    return 1;
                }
                f->add(floor, run);
            }
        }
        read.settle();
        sent.settle();
        std::printf("%d list entries of a Wren, median of 3 rounds\n", entries);
        report("list read", read);
        report("list send", sent);
        plain.ClosePort();
    }
    return 0;
}
