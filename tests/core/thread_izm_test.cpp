// The measurement run against the instrument simulator on a pseudo-terminal, with
// the real library behind kord4.h and stand-ins for the pages: how every run ends,
// what it sends, what it shows and stores, how it follows the operator's changes,
// and that stopping or destroying it never deadlocks.
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "inifile.h"
#include "log_u.h"
#include "pointrez_u.h"
#include "reason.h"
#include "rez_u.h"
#include "run_fixture.h"
#include "type_s_table.h"

namespace kord4::test {
namespace {

using sim::Fault;

// A Pt100 (R0 100 Ω, A 3.9083E-3, B -5.775E-7) at t °C.
long double Pt100(long double t) { return 100 * (1 + 3.9083e-3L * t - 5.775e-7L * t * t); }

// The used steps of a resistance measurement: R = 150 Ω × V0 / V1 (V2 = V3 = 0),
// five decimals of an ohm exact.
constexpr int32_t Span = 15000000;
std::vector<int32_t> ResistanceSums(long double ohms)
{
    return {static_cast<int32_t>(std::llround(ohms * 100000)), Span, 0, 0, 0, 0};
}

const QString Stopped = QString::fromUtf8(ThreadIzm::StoppedText);
QString FailedWith(const QString& tail) { return QString::fromUtf8(ThreadIzm::FailedText) + tail; }

// A 4-wire Pt100 under test on channel n at 25 °C.
void Pt100Sensor(RunStandIns& m, int n, const QString& name = QString::fromUtf8("ТС"))
{
    m.SetSensor(n, "сопрот.4xW", name, QString("100%1").arg(n), "Pt100");
    m.SetSums(n - 1, ResistanceSums(Pt100(25)));
}

// A reference resistance thermometer with the Pt100 polynomial, bound to channel n
// at 25 °C and offered by the reference chooser.
TTerm& Pt100Reference(RunStandIns& m, int n, const QString& name, bool chooser = true)
{
    TTerm& t = m.AddThermometer(name, TermResistance);
    t.method = MethodPolynomial;
    t.polynomial = {100, 3.9083e-3L, -5.775e-7L};
    m.BindReference(n, t, chooser);
    m.SetSums(n - 1, ResistanceSums(Pt100(25)));
    return t;
}

// Runs until `channel` has shown `readings` readings, then stops it from the view
// update (as the operator's button would between two steps).
void RunFor(RunStandIns& m, int channel, int readings)
{
    m.onValues = [&m, channel, readings](int shown) {
        if (shown == channel && m.Readings(channel) >= readings)
            m.State().IzmThread->StopFlag = 1;
    };
    ThreadIzm& run = m.Start();
    ASSERT_TRUE(m.WaitForEnd(run));
    m.onValues = nullptr;
}

bool AnyIdleMeasurement(RunStandIns& m)
{
    for (const auto& r : m.sim.Requests())
        if (RunStandIns::IsIdleBlock(r))
            return true;
    return false;
}

void ExpectIdlePage(RunStandIns& m)
{
    const IzmControls& z = m.Izm();
    EXPECT_EQ(m.State().instrument.ExchangeOn(), 0);
    EXPECT_EQ(z.btnIzmGo->text(), QString::fromUtf8("Вкл."));
    EXPECT_EQ(z.btnIzmGo->icon().cacheKey(), z.ilIzmOnOff[0].cacheKey());
    for (int row = 1; row <= ChanCount; ++row) {
        EXPECT_FALSE(m.Table().hasCellImage(row, 0)) << "marker left on row " << row;
        EXPECT_FALSE(m.Table().isChecked(row, 9)) << "ready box left ticked on row " << row;
    }
}

// ---- how a run ends -----------------------------------------------------------------------

TEST(RunEndings, EveryEndingShowsStartFirstItsMessageAndStopLast)
{
    struct Case {
        const char* name;
        std::function<void(RunStandIns&)> prepare;
        QString message;
        bool idle;  // the run measured, so the instrument is left idle
        std::function<void(RunStandIns&, ThreadIzm&)> whileRunning = nullptr;
    };
    const auto onCommand = [](RunStandIns& m, Fault fault, uint8_t command, int channel = -1) {
        m.sim.SetFault(fault);
        m.sim.SetFaultWhen([command, channel](std::span<const uint8_t> r) {
            return r[2] == command && (channel < 0 || (r.size() > 12 && r[12] == channel));
        });
    };
    const Case cases[] = {
        {"stopped before a reading (a stop asked before the start is kept)",
         [](RunStandIns& m) {
             Pt100Sensor(m, 1);
             m.Start().StopFlag = 1;
         },
         Stopped, false},
        {"no ticked row, stopped by the operator",
         [](RunStandIns& m) {
             Pt100Sensor(m, 1);
             m.Tick(1, false);
             m.Start();
         },
         Stopped, false,
         [](RunStandIns&, ThreadIzm& run) {
             WaitUntil([] { return false; }, 300);
             run.StopAndWait();
         }},
        {"a baud rate that is no number",
         [](RunStandIns& m) {
             Pt100Sensor(m, 1);
             m.State().set.cbBaudRate->setEditable(true);
             m.State().set.cbBaudRate->setEditText("96OO");
             m.Start();
         },
         FailedWith(QString::fromUtf8("-102 (недопустимый параметр) при установке связи")), false},
        {"a port name the library refuses",
         [](RunStandIns& m) {
             Pt100Sensor(m, 1);
             m.State().set.cbCOM->setEditable(true);
             m.State().set.cbCOM->setEditText("/dev/" + QString(300, 'x'));
             m.Start();
         },
         FailedWith(QString::fromUtf8("-102 (недопустимый параметр) при установке связи")), false},
        {"initialisation refused",
         [&](RunStandIns& m) {
             Pt100Sensor(m, 1);
             onCommand(m, Fault::BadDataChecksum, 6);
             m.Start();
         },
         FailedWith(QString::fromUtf8("-103 (ошибка контрольной суммы) при чтении параметров прибора")),
         false},
        {"temperature correction failed",
         [&](RunStandIns& m) {
             Pt100Sensor(m, 1);
             m.sim.SetParameter(6, 0, 100.0L);  // the instrument has its sensor
             onCommand(m, Fault::WrongReplyCode, 1);
             m.Start();
         },
         FailedWith(QString::fromUtf8("-101 (прибор отказал или ответил не так) при коррекции по "
                                      "температуре прибора")),
         false},
        {"the first channel's configuration failed",
         [](RunStandIns& m) {
             Pt100Reference(m, 1, QString::fromUtf8("Эталон"));
             Pt100Sensor(m, 2);
             KORD_ADCCfg_Free(&m.State().AdcCfg[6]);
             m.Start();
         },
         FailedWith(QString::fromUtf8("-199 (объект библиотеки не создан) при настройке АЦП (канал 01)")),
         false},
        {"a measurement refused",
         [&](RunStandIns& m) {
             Pt100Sensor(m, 1);
             Pt100Sensor(m, 2);
             onCommand(m, Fault::OtherNumber, 1, 1);
             m.Start();
         },
         FailedWith(QString::fromUtf8("-104 (ответил другой прибор) при измерении (канал 02)")), true},
        {"a ticked row of kind \"-\"",
         [](RunStandIns& m) {
             Pt100Sensor(m, 1);
             m.ShowRow(5, "", "");
             m.Start();
         },
         FailedWith(QString::fromUtf8("-102 (недопустимый параметр) при измерении (канал 05)")), true},
        {"a ticked row of a kind the list does not hold",
         [](RunStandIns& m) {
             Pt100Sensor(m, 1);
             m.SetSensor(7, "электрод", "X", "7", "");
             m.Start();
         },
         FailedWith(QString::fromUtf8("-102 (недопустимый параметр) при измерении (канал 07)")), true},
        {"a ticked row bound to a thermometer of no kind",
         [](RunStandIns& m) {
             Pt100Sensor(m, 1);
             m.BindReference(3, m.AddThermometer(QString::fromUtf8("Без вида"), 0), false);
             m.Start();
         },
         FailedWith(QString::fromUtf8("-102 (недопустимый параметр) при измерении (канал 03)")), true},
        {"a range text that is no number",
         [](RunStandIns& m) {
             Pt100Sensor(m, 1);
             Pt100Sensor(m, 2);
             m.Chan().setText(2, ColTMin, "abc");
             m.Start();
         },
         FailedWith(QString::fromUtf8("-102 (недопустимый параметр) при измерении (канал 02)")), true},
        {"an error raised in a view update",
         [](RunStandIns& m) {
             Pt100Sensor(m, 1);
             m.State().AddGraphPoints = [](int, double, long double, long double, long double,
                                           long double) {
                 throw std::runtime_error("график недоступен");
             };
             m.Start();
         },
         FailedWith(QString::fromUtf8("график недоступен при измерении (канал 01)")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunStandIns m;
        c.prepare(m);
        ThreadIzm& run = *m.State().IzmThread;
        if (c.whileRunning)
            c.whileRunning(m, run);
        ASSERT_TRUE(m.WaitForEnd(run));
        ASSERT_FALSE(m.events.isEmpty());
        EXPECT_EQ(m.events.first(), "start");
        EXPECT_EQ(m.events.last(), "stop");
        EXPECT_EQ(m.LastMessage(), c.message);
        EXPECT_EQ(AnyIdleMeasurement(m), c.idle);
        if (c.idle) {
            EXPECT_EQ(m.sim.LastAdcBlock(), RunStandIns::IdleBlock());
        }
        EXPECT_EQ(m.events.contains(QString("msg:") + QString::fromUtf8(ThreadIzm::EndingText)), c.idle);
        ExpectIdlePage(m);
    }
}

TEST(RunEndings, AFailedInitialisationLeavesTheInstrumentUninitialised)
{
    RunStandIns m;
    Pt100Sensor(m, 1);
    m.sim.SetFault(Fault::BadDataChecksum);
    m.sim.SetFaultWhen([](std::span<const uint8_t> r) { return r[2] == 6 && r[3] == 9; });
    ASSERT_TRUE(m.WaitForEnd(m.Start()));
    EXPECT_EQ(m.LastMessage(), FailedWith(QString::fromUtf8("-103 (ошибка контрольной суммы) при чтении "
                                                            "параметров прибора")));
    EXPECT_EQ(m.State().DeviceInitialized, 0);
}

// ---- readings the line corrupted ------------------------------------------------------------

// The k-th measurement of instrument channel `channel` (1-based, the idle
// measurement not counted) is a request the simulator sees.
bool IsChannelMeasurement(std::span<const uint8_t> r, int channel)
{
    return r.size() > 12 && r[2] == 1 && r[12] == channel &&
           !RunStandIns::IsIdleBlock(std::vector<uint8_t>(r.begin(), r.end()));
}

int ChannelMeasurements(RunStandIns& m, int channel)
{
    int n = 0;
    for (const auto& r : m.sim.Requests())
        n += IsChannelMeasurement(r, channel);
    return n;
}

// The retries a run absorbed, as its last message tells them.
QString Retried(int n)
{
    return QString::fromUtf8(". Повторено после искаженных ответов прибора - %1").arg(n);
}

// A reading that failed its checksum, or that passed it but lies outside what the
// instrument can measure (a multi-bit error its byte sum cannot see, here a
// resistance of −21,000 Ω), is measured again, twice at most; a third ends the run.
TEST(RunRetries, ACorruptedReadingIsMeasuredAgainAndNeverTaken)
{
    const QString checksum = QString::fromUtf8("-103 (ошибка контрольной суммы) при измерении (канал 01)");
    const QString impossible =
        QString::fromUtf8("показание вне диапазона измерений прибора при измерении (канал 01)");
    struct Case {
        const char* what;
        Fault fault;
        std::vector<int> corrupted;  // which measurements of the row (1-based) the line changes
        bool ends;                   // the run ends with an error
        int readings;                // readings shown
        QString message;
    };
    const Case cases[] = {
        {"one corrupted reading is measured again", Fault::CorruptResultData, {2}, false, 3,
         Stopped + Retried(1)},
        {"two in a row: the third measurement counts", Fault::CorruptResultData, {2, 3}, false, 3,
         Stopped + Retried(2)},
        {"three in a row end the run", Fault::CorruptResultData, {2, 3, 4}, true, 1,
         FailedWith(checksum) + Retried(2)},
        {"the first reading of the run", Fault::CorruptResultData, {1}, false, 3, Stopped + Retried(1)},
        {"an impossible reading is measured again", Fault::CorruptValidResult, {2}, false, 3,
         Stopped + Retried(1)},
        {"two impossible readings in a row", Fault::CorruptValidResult, {1, 2}, false, 3,
         Stopped + Retried(2)},
        {"three impossible readings end the run", Fault::CorruptValidResult, {2, 3, 4}, true, 1,
         FailedWith(impossible) + Retried(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunStandIns m;
        Pt100Sensor(m, 1);
        auto seen = std::make_shared<int>(0);
        const std::vector<int> corrupted = c.corrupted;
        m.sim.SetFaultWhen([seen, corrupted](std::span<const uint8_t> r) {
            if (!IsChannelMeasurement(r, 0))
                return false;
            ++*seen;
            return std::find(corrupted.begin(), corrupted.end(), *seen) != corrupted.end();
        });
        m.sim.SetFault(c.fault);
        if (c.ends) {
            ASSERT_TRUE(m.WaitForEnd(m.Start()));
            EXPECT_TRUE(AnyIdleMeasurement(m));
        } else {
            RunFor(m, 1, c.readings);
        }
        EXPECT_EQ(m.LastMessage(), c.message);
        EXPECT_EQ(m.Readings(1), c.readings);
        EXPECT_EQ(ChannelMeasurements(m, 0), c.readings + static_cast<int>(c.corrupted.size()));
        // A changed sum reads about 27 °C warmer, or thousands of ohms below zero:
        // nothing of it may show or stay.
        for (const auto& p : m.points) {
            EXPECT_NEAR(static_cast<double>(p.temperature), 25.0, 1e-3);
            EXPECT_NEAR(static_cast<double>(p.value), static_cast<double>(Pt100(25)), 1e-4);
        }
        EXPECT_NEAR(static_cast<double>(m.Channel(1).temperature), 25.0, 1e-3);
        EXPECT_NEAR(static_cast<double>(m.Channel(1).value), static_cast<double>(Pt100(25)), 1e-4);
        ExpectIdlePage(m);
    }
}

// The start's exchanges on a line that corrupts replies: the parameter reads (read
// again by the library) and the temperature correction (made again by the run)
// retry a corrupted reply twice, as a measurement does, and an end names its step.
// Once every run on a line corrupting every 7th reply ended at its start.
TEST(RunRetries, TheStartRetriesACorruptedReplyLikeAMeasurement)
{
    const auto internalTemperature = [](std::span<const uint8_t> r) {
        return r.size() > 15 && r[2] == 1 && r[9] == 3 && r[10] == 31 && r[15] == 2;
    };
    struct Case {
        const char* what;
        std::function<void(RunStandIns&)> fault;
        bool ends;
        QString message;  // with Retried(n) added when `retried` is -1: n counted below
        int retried = -1;
    };
    const Case cases[] = {
        {"every 7th reply of any kind", [](RunStandIns& m) { m.sim.SetFaultEvery(7); }, false,
         Stopped},
        {"every internal-temperature reply: the correction ends the run",
         [&](RunStandIns& m) { m.sim.SetFaultWhen(internalTemperature); }, true,
         FailedWith(QString::fromUtf8("-103 (ошибка контрольной суммы) при коррекции по температуре "
                                      "прибора")) + Retried(2),
         2},
        {"every reply of parameter 5: the parameter reads end the run",
         [](RunStandIns& m) {
             m.sim.SetFaultWhen([](std::span<const uint8_t> r) { return r[2] == 6 && r[3] == 5; });
         },
         true,
         FailedWith(QString::fromUtf8("-103 (ошибка контрольной суммы) при чтении параметров прибора")),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunStandIns m;
        m.sim.SetParameter(6, 0, 100.0L);  // the instrument has its internal sensor
        Pt100Sensor(m, 1);
        Pt100Sensor(m, 2);
        m.sim.SetFault(Fault::BadDataChecksum);
        c.fault(m);
        if (c.ends)
            ASSERT_TRUE(m.WaitForEnd(m.Start()));
        else
            RunFor(m, 2, 6);
        // Every corrupted measurement reply the run made again; the idle measurement
        // at the end is not repeated, the library repeats the parameter reads.
        int corrupted = 0;
        const auto requests = m.sim.Requests();
        for (size_t i = 0; i < requests.size(); ++i)
            corrupted += requests[i][2] == 1 && !RunStandIns::IsIdleBlock(requests[i]) &&
                         (c.retried >= 0 || (i + 1) % 7 == 0);
        const int retried = c.retried >= 0 ? c.retried : corrupted;
        if (c.retried < 0) {
            EXPECT_GT(retried, 0);
            EXPECT_EQ(m.LastMessage(), c.message + Retried(retried));
            EXPECT_EQ(m.State().DeviceInitialized, 1);
            for (const auto& p : m.points)
                EXPECT_NEAR(static_cast<double>(p.temperature), 25.0, 1e-3);
        } else {
            EXPECT_EQ(m.LastMessage(), c.message);
            EXPECT_EQ(m.Readings(1), 0);
        }
        ExpectIdlePage(m);
    }
}

// A run of several passes over two sensors on a line that corrupts every fourth
// measurement reply, then every one: the retries, the log, the channels' results
// and the points, and how the run ends, for a person to read.
TEST(RunRetries, ANoisyLineLeavesNoCorruptedValueAnywhere)
{
    const QString artifacts = QString(KORD4_BINARY_DIR) + "/artifacts";
    QDir().mkpath(artifacts);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString logPath = dir.filePath("noisy.log");

    RunStandIns m;
    AppState& s = m.State();
    s.set.edSet14->setText(logPath);
    s.set.ChBxRezSave2->setChecked(true);
    Pt100Sensor(m, 1, QString::fromUtf8("ТС-1"));
    Pt100Sensor(m, 2, QString::fromUtf8("ТС-2"));
    constexpr int Every = 4;
    constexpr int CleanPasses = 6;
    m.sim.SetFaultWhen([](std::span<const uint8_t> r) { return r.size() > 9 && r[2] == 1; });
    m.sim.SetFault(Fault::CorruptResultData);
    m.sim.SetFaultEvery(Every);

    std::vector<std::unique_ptr<TPointRez>> recorded;
    size_t requestsAtSwitch = 0;
    m.onValues = [&](int channel) {
        if (channel != 2)
            return;
        // Channel 2's results are those of the pass before: a point as "Записать"
        // takes it.
        if (m.Readings(2) >= 2) {
            recorded.push_back(std::make_unique<TPointRez>(s, QString::number(recorded.size() + 1)));
            recorded.back()->Capture();
        }
        if (m.Readings(2) == CleanPasses) {
            requestsAtSwitch = m.sim.Requests().size();
            m.sim.SetFaultEvery(1);
        }
    };
    ASSERT_TRUE(m.WaitForEnd(m.Start()));
    m.onValues = nullptr;
    const QString end = m.LastMessage();
    EXPECT_TRUE(end.startsWith(FailedWith(QString::fromUtf8("-103 (ошибка контрольной суммы) при измерении (канал ")))) << end.toStdString();

    // Replay the measurement replies: before the switch every fourth is corrupted,
    // after it every one.
    QStringList report;
    report << "Measurement run against the simulator with the fault corrupt-result-data:"
           << QString("every %1th measurement reply for %2 passes, then every one.")
                  .arg(Every)
                  .arg(CleanPasses)
           << "" << "Measurement replies (instrument channel, whether the line corrupted it):";
    const auto requests = m.sim.Requests();
    int counted = 0;
    int retries = 0;
    int corruptedCount = 0;
    int lastChannel = -1;
    bool lastCorrupted = false;
    for (size_t i = 0; i < requests.size(); ++i) {
        const auto& r = requests[i];
        if (r.size() <= 9 || r[2] != 1)
            continue;
        const bool idle = RunStandIns::IsIdleBlock(r);
        bool corrupted = false;
        if (i >= requestsAtSwitch && requestsAtSwitch != 0) {
            corrupted = true;
        } else {
            ++counted;
            corrupted = counted % Every == 0;
        }
        const int channel = r[12];
        const bool retry = lastCorrupted && channel == lastChannel && !idle;
        retries += retry;
        corruptedCount += corrupted && !idle;
        report << QString("  %1 channel %2%3: %4%5")
                      .arg(i + 1, 4)
                      .arg(channel + 1)
                      .arg(idle ? " (idle measurement, its result ignored)" : "")
                      .arg(corrupted ? "corrupted, checksum failed" : "whole")
                      .arg(retry ? " - measured again" : "");
        lastChannel = channel;
        lastCorrupted = corrupted;
    }
    report << "" << QString("Corrupted readings: %1, rows measured again: %2").arg(corruptedCount).arg(retries);

    // Every reading that reached the log, a channel or a point is the sensors' 25 °C.
    QFile f(logPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromStdString(Cp1251ToUtf8(f.readAll().toStdString())).split("\r\n");
    report << "" << "Log (" + QString::number(lines.size() - 1) + " lines):";
    int sensorLines = 0;
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        report << "  " + line;
        if (!line.startsWith('D'))
            continue;
        const QStringList fields = line.mid(1).split(' ', Qt::SkipEmptyParts);
        ASSERT_GE(fields.size(), 5) << line.toStdString();
        ++sensorLines;
        EXPECT_NEAR(fields[3].toDouble(), 25.0, 1e-3) << line.toStdString();
        EXPECT_NEAR(fields[4].toDouble(), static_cast<double>(Pt100(25)), 1e-4) << line.toStdString();
    }
    EXPECT_GE(sensorLines, 2 * (CleanPasses - 1));
    report << "" << "Points recorded during the run (channel 1, channel 2 temperatures):";
    ASSERT_FALSE(recorded.empty());
    for (const auto& p : recorded) {
        report << QString("  point %1: %2 %3")
                      .arg(p->name)
                      .arg(static_cast<double>(p->results[0]->temperature), 0, 'f', 5)
                      .arg(static_cast<double>(p->results[1]->temperature), 0, 'f', 5);
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(static_cast<double>(p->results[static_cast<size_t>(c)]->temperature), 25.0, 1e-3);
    }
    report << "" << "Graph readings: " + QString::number(m.points.size());
    for (const auto& p : m.points)
        EXPECT_NEAR(static_cast<double>(p.temperature), 25.0, 1e-3);
    for (int c = 1; c <= 2; ++c)
        EXPECT_NEAR(static_cast<double>(m.Channel(c).temperature), 25.0, 1e-3);
    EXPECT_GT(retries, 0);
    EXPECT_EQ(corruptedCount, retries + 1) << "the last corrupted reply ends the run";
    report << "" << "End message: " + end;

    QFile out(artifacts + "/corrupted-data-run.txt");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write((report.join("\n") + "\n").toUtf8());
}

// ---- a reference thermocouple with a table ------------------------------------------------

// A perfect type S thermocouple at 450..1050 °C, its cold junction at 25 °C, read
// as the reference through its table of three pairs: the run shows every
// temperature within the table method's own error, as the library's conversion
// of the same EMF does.
TEST(RunReference, ATypeSThermocoupleWithATableReadsItsTemperature)
{
    const QString artifacts = QString(KORD4_BINARY_DIR) + "/artifacts";
    QDir().mkpath(artifacts);
    RunStandIns m;
    AppState& s = m.State();
    constexpr long double ColdJunction = 25;
    TTerm& t = m.AddThermometer(QString::fromUtf8("ППО-1"), TermThermocouple);
    t.method = MethodTable;
    t.tcType = 6;  // ПП(S)
    t.coldJunction = true;
    t.table = TypeSTable();
    m.BindReference(1, t);
    m.Izm().cbIzm1->setCurrentIndex(1);
    // The cold junction's Pt100 through the 150 Ω resistor; the EMF against the
    // 1000 mV reference at 1E-5 mV a count.
    const uint8_t resistor150[6] = {1, 1, 1, 1, 1, 1};
    ASSERT_EQ(KORD_ADCCfg_SetSupportingResistor(s.AdcCfg[7], resistor150, 5), 0);
    const std::vector<long double> temperatures = TypeSTestTemperatures();
    std::vector<std::vector<int32_t>> lists;
    std::vector<long double> emf;
    for (long double tc : temperatures) {
        emf.push_back(TypeSEmf(tc) - TypeSEmf(ColdJunction));
        lists.push_back({static_cast<int32_t>(std::llround(Pt100(ColdJunction) * 100000)), Span, 0,
                         static_cast<int32_t>(std::llround(emf.back() * 100000)), 100000000, 0});
    }
    m.SetSumSequence(0, lists);

    RunFor(m, 1, static_cast<int>(temperatures.size()));
    EXPECT_EQ(m.LastMessage(), Stopped);

    std::vector<long double> shown;
    for (const auto& p : m.points)
        if (p.channel == 1)
            shown.push_back(p.temperature);
    ASSERT_GE(shown.size(), temperatures.size());

    QStringList csv{"type;true_C;cold_junction_C;emf_mV;library_C;run_C"};
    const auto table = TypeSTable();
    for (size_t i = 0; i < temperatures.size(); ++i) {
        const long double tc = temperatures[i];
        SCOPED_TRACE(static_cast<double>(tc));
        long double library = NoValue;
        EXPECT_EQ(KORD_DirectCalculation(54, emf[i] + TypeSEmf(ColdJunction), 0, 1, table.data(),
                                         static_cast<int32_t>(table.size()) - 1, &library),
                  0);
        const double bound = static_cast<double>(TypeSTableBound(tc));
        EXPECT_NEAR(static_cast<double>(library), static_cast<double>(tc), bound);
        EXPECT_NEAR(static_cast<double>(shown[i]), static_cast<double>(tc), bound);
        // The run adds the junction by its cubic: a few millikelvin from the library.
        EXPECT_NEAR(static_cast<double>(shown[i]), static_cast<double>(library), 0.01);
        csv << QString("S;%1;%2;%3;%4;%5")
                   .arg(static_cast<double>(tc), 0, 'f', 3)
                   .arg(static_cast<double>(ColdJunction), 0, 'f', 3)
                   .arg(static_cast<double>(emf[i]), 0, 'f', 5)
                   .arg(static_cast<double>(library), 0, 'f', 3)
                   .arg(static_cast<double>(shown[i]), 0, 'f', 3);
    }
    EXPECT_EQ(m.Izm().edIzm01->text().trimmed(),
              QString::number(static_cast<double>(shown[temperatures.size() - 1]), 'f', 5));
    QFile out(artifacts + "/reference-tc-table.csv");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write((csv.join("\n") + "\n").toUtf8());
}

// ---- a compensated reference thermocouple with three points ----------------------------

// EMF of a perfect thermocouple of a type (position in the thermocouple list) at
// t °C against a junction at 0 °C: type S written out on its own, the others by
// the library's reference functions, mV.
long double TypeEmf(uint8_t type, long double t)
{
    if (type == 6)
        return TypeSEmf(t);
    long double e = 0;
    EXPECT_EQ(KORD_ReverseCalculation(static_cast<uint8_t>(20 + type), t, 0, 2, nullptr, -1, &e), 0);
    return e;
}

// The temperature the three-point method gives for E: the root near `near` of the
// quadratic through the three (temperature, EMF) pairs, in Lagrange's form (the
// library builds it by Cramer's rule), by bisection.
long double ThreePointTemperature(const std::array<long double, 6>& p, long double e, long double near)
{
    const auto q = [&](long double t) {
        long double sum = 0;
        for (int k = 0; k < 3; ++k) {
            long double term = p[static_cast<size_t>(2 * k)];
            for (int j = 0; j < 3; ++j)
                if (j != k)
                    term *= (t - p[static_cast<size_t>(2 * j + 1)]) /
                            (p[static_cast<size_t>(2 * k + 1)] - p[static_cast<size_t>(2 * j + 1)]);
            sum += term;
        }
        return sum - e;
    };
    long double lo = near - 50, hi = near + 50;
    for (int i = 0; i < 200; ++i) {
        const long double mid = (lo + hi) / 2;
        (q(lo) * q(mid) <= 0 ? hi : lo) = mid;
    }
    return (lo + hi) / 2;
}

// A reference thermocouple described by three points with its cold junction
// compensated, one of every type a settings file can give, each a perfect
// thermocouple at 500 and then 900 °C with its junction at 25 °C (types L and T,
// whose standard ends at 800 and 400 °C, within their ranges). The library's
// three-point code adds a type S junction: only type S reads a temperature, within
// the three-point method's own error; every other type shows its EMF with its own
// junction added and no temperature (once K read 20 °C low at 700 °C).
TEST(RunReference, ACompensatedThreePointReferenceReadsATemperatureOnlyAsTypeS)
{
    const QString artifacts = QString(KORD4_BINARY_DIR) + "/artifacts";
    QDir().mkpath(artifacts);
    RunStandIns m;
    AppState& s = m.State();
    constexpr long double ColdJunction = 25;
    // The two temperatures read and the three pairs, by type.
    struct Points {
        long double trueC[2];
        long double pairs[3];
    };
    const Points usual{{500, 900}, {400, 700, 1000}};
    const auto pointsOf = [&](uint8_t type) {
        if (type == 1)  // L, to 800 °C
            return Points{{500, 750}, {300, 550, 800}};
        if (type == 3)  // T, to 400 °C
            return Points{{200, 350}, {100, 250, 400}};
        return usual;
    };
    const uint8_t resistor150[6] = {1, 1, 1, 1, 1, 1};
    ASSERT_EQ(KORD_ADCCfg_SetSupportingResistor(s.AdcCfg[7], resistor150, 5), 0);
    std::array<std::array<long double, 6>, 12> points{};
    for (uint8_t type = 0; type < 12; ++type) {
        TTerm& t = m.AddThermometer(QString::fromUtf8("ТП-%1").arg(type + 1), TermThermocouple);
        t.method = MethodThreePoints;
        t.tcType = type;
        t.coldJunction = true;
        const Points at = pointsOf(type);
        for (size_t k = 0; k < 3; ++k) {
            t.threePoints[2 * k] = TypeEmf(type, at.pairs[k]);
            t.threePoints[2 * k + 1] = at.pairs[k];
        }
        points[type] = t.threePoints;
        const int channel = type + 1;
        m.BindReference(channel, t, false);
        std::vector<std::vector<int32_t>> lists;
        for (long double tc : at.trueC) {
            const long double emf = TypeEmf(type, tc) - TypeEmf(type, ColdJunction);
            lists.push_back({static_cast<int32_t>(std::llround(Pt100(ColdJunction) * 100000)), Span, 0,
                             static_cast<int32_t>(std::llround(emf * 100000)), 100000000, 0});
        }
        m.SetSumSequence(channel - 1, lists);
    }

    RunFor(m, 12, 2);
    EXPECT_EQ(m.LastMessage(), Stopped);

    QStringList csv{"type;true_C;cold_junction_C;emf_mV;run_C"};
    for (uint8_t type = 0; type < 12; ++type) {
        const int channel = type + 1;
        std::vector<RunStandIns::Point> shown;
        for (const auto& p : m.points)
            if (p.channel == channel)
                shown.push_back(p);
        ASSERT_GE(shown.size(), 2u) << "channel " << channel;
        const QString name = QString::fromUtf8(ThermocoupleNshNames[type]);
        for (size_t i = 0; i < 2; ++i) {
            const long double tc = pointsOf(type).trueC[i];
            SCOPED_TRACE(name.toStdString() + " at " + std::to_string(static_cast<int>(tc)));
            const long double emf = TypeEmf(type, tc) - TypeEmf(type, ColdJunction);
            const long double run = shown[i].temperature;
            if (type == 6) {
                // The method's own error: the quadratic through the three pairs
                // against the true curve; the run adds only the rounding of the
                // instrument's reals and of the junction's cubic.
                const long double method = ThreePointTemperature(points[type], TypeSEmf(tc), tc);
                EXPECT_NEAR(static_cast<double>(run), static_cast<double>(method), 0.01);
                EXPECT_LE(std::fabs(static_cast<double>(run - tc)),
                          std::fabs(static_cast<double>(method - tc)) + 0.01);
                std::printf("[ three points ] type S at %.0f C: method %.4f C, run %.4f C\n",
                            static_cast<double>(tc), static_cast<double>(method),
                            static_cast<double>(run));
            } else {
                EXPECT_EQ(run, NoValue);
                // The value is the EMF with the type's own junction added: the EMF
                // against 0 °C, to the junction cubic's few microvolts.
                EXPECT_NEAR(static_cast<double>(shown[i].value),
                            static_cast<double>(TypeEmf(type, tc)), 0.005);
            }
            csv << QString("%1;%2;%3;%4;%5")
                       .arg(name)
                       .arg(static_cast<double>(tc), 0, 'f', 3)
                       .arg(static_cast<double>(ColdJunction), 0, 'f', 3)
                       .arg(static_cast<double>(emf), 0, 'f', 5)
                       .arg(run == NoValue ? QString("-")
                                           : QString::number(static_cast<double>(run), 'f', 3));
        }
        EXPECT_EQ(m.Channel(channel).temperature == NoValue, type != 6);
    }
    QFile out(artifacts + "/reference-three-points.csv");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write((csv.join("\n") + "\n").toUtf8());
}

// A run that ends, however it ends, leaves no row ready; the values stay for the
// points and the log. A failure while a row is measured names that row.
TEST(RunEndings, TheReadyBoxesClearAndAFailureNamesItsRow)
{
    struct Case {
        const char* name;
        bool fail;  // else stopped by the operator
        QString message;
    };
    const Case cases[] = {
        {"stopped", false, Stopped},
        {"row 2's measurement refused", true, FailedWith(QString::fromUtf8("-104 (ответил другой прибор) при измерении (канал 02)"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunStandIns m;
        Pt100Sensor(m, 1);
        Pt100Sensor(m, 2);
        bool readySeen = false;
        m.onValues = [&](int channel) {
            if (readySeen || channel != 1 || !m.Table().isChecked(1, 9))
                return;
            readySeen = true;
            if (!c.fail) {
                m.State().IzmThread->StopFlag = 1;
                return;
            }
            m.sim.SetFault(Fault::OtherNumber);
            m.sim.SetFaultWhen([](std::span<const uint8_t> r) {
                return r[2] == 1 && r.size() > 12 && r[12] == 1;
            });
        };
        ASSERT_TRUE(m.WaitForEnd(m.Start()));
        EXPECT_TRUE(readySeen);
        EXPECT_EQ(m.LastMessage(), c.message);
        ExpectIdlePage(m);
        EXPECT_EQ(m.Table().text(1, 5), "109.73466");
        EXPECT_NEAR(static_cast<double>(m.Channel(1).value), 109.73466, 1e-9);
    }
}

// ---- what the run sends -------------------------------------------------------------------

TEST(RunInstrument, AnInitialisedInstrumentIsNotInitialisedAgainAndIsLeftIdle)
{
    RunStandIns m;
    Pt100Sensor(m, 1);
    RunFor(m, 1, 1);
    EXPECT_TRUE(m.SentCommand(6));
    EXPECT_EQ(m.State().DeviceInitialized, 1);
    EXPECT_EQ(m.sim.LastAdcBlock(), RunStandIns::IdleBlock());
    EXPECT_TRUE(RunStandIns::IsIdleBlock(m.sim.Requests().back()));

    // The flag outlives the run: the next run goes straight to the correction.
    m.sim.ClearRequests();
    m.events.clear();
    m.points.clear();
    RunFor(m, 1, 1);
    EXPECT_FALSE(m.SentCommand(6));
    EXPECT_EQ(m.LastMessage(), Stopped);
    EXPECT_EQ(m.sim.LastAdcBlock(), RunStandIns::IdleBlock());
}

// The self-calibration dialogs set the connection with it before their own jobs.
TEST(RunInstrument, ApplyDeviceConnectionSetsPortBaudRateAndAddressInTurn)
{
    struct Case {
        const char* name;
        const char* baud;
        int address;
        int32_t status;
        uint16_t baudAfter;  // 0: the new handle's own rate stays
    };
    const Case cases[] = {
        {"all three set", "19200", 7, 0, 19200},
        {"blanks around the rate", " 4800 ", 255, 0, 4800},
        {"a rate that is no number stops before the rate", "96OO", 3, StatusBadArgument, 0},
        {"a rate beyond 16 bits", "115200", 3, StatusBadArgument, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunStandIns m;
        AppState& s = m.State();
        s.set.cbBaudRate->setEditable(true);
        s.set.cbBaudRate->setEditText(c.baud);
        s.set.seAddr->setValue(c.address);
        uint16_t before = 0;
        ASSERT_EQ(KORD_Device_GetBaudRate(s.Device, &before), 0);
        EXPECT_EQ(ApplyDeviceConnection(s), c.status);

        char port[KORD_PORT_NAME_MAX + 1] = {};
        char* portPtr = port;
        ASSERT_EQ(KORD_Device_GetCOMN(s.Device, &portPtr), 0);
        EXPECT_EQ(std::string(port), m.sim.PortName());
        uint16_t baud = 0;
        ASSERT_EQ(KORD_Device_GetBaudRate(s.Device, &baud), 0);
        EXPECT_EQ(baud, c.baudAfter != 0 ? c.baudAfter : before);
        if (c.status == 0) {
            uint8_t number = 0;
            ASSERT_EQ(KORD_Device_GetNumber(s.Device, &number), 0);
            EXPECT_EQ(number, c.address);
        }
    }
}

// The channels' configurations as the instrument receives them: the shared pack of
// the kind, the channel's resistor and current, its instrument channel.
TEST(RunInstrument, TheChannelsConfigurationsReachTheInstrument)
{
    RunStandIns m;
    AppState& s = m.State();
    // The 2-wire pack: every step at current code 1 with the minus polarity (9).
    const uint8_t nine[6] = {9, 9, 9, 9, 9, 9};
    ASSERT_EQ(KORD_ADCCfg_SetValuePolarityCurrent(s.AdcCfg[0], nine, 5), 0);
    struct Case {
        const char* name;
        int channel;
        const char* resistor;
        const char* current;
        uint8_t resistorCode;
        uint8_t currentByte;
    };
    const Case cases[] = {
        {"current not set keeps the pack's current and polarity", 1, "1000 Ом", "", 2, 9},
        {"current 2.0 mA keeps the polarity", 2, "150 Ом", "2.0 мА", 1, 13},
        {"current 0.1 mA", 3, "15 Ом", "0.1 мА", 0, 8},
    };
    for (const Case& c : cases) {
        m.SetSensor(c.channel, "сопрот.2xW", "R", "1", "Pt100", "0", "100", "250",
                    QString::fromUtf8(c.resistor), QString::fromUtf8(c.current));
        m.SetSums(c.channel - 1, ResistanceSums(Pt100(25)));
    }
    // A row whose kind the list does not hold, not ticked: its configuration stays.
    m.SetSensor(9, "электрод", "X", "9", "");
    m.Tick(9, false);
    char before[KORD_TEXT_BUFFER_SIZE] = {};
    char* beforePtr = before;
    ASSERT_EQ(KORD_ADCCfg_GetPack(m.Channel(9).adcCfg, &beforePtr), 0);

    RunFor(m, 3, 1);
    EXPECT_EQ(m.LastMessage(), Stopped);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto blocks = m.BlocksOf(c.channel - 1);
        ASSERT_FALSE(blocks.empty());
        const std::vector<uint8_t>& b = blocks.front();
        ASSERT_EQ(b[0], 6);
        for (int step = 0; step < 6; ++step) {
            const uint8_t* p = &b[static_cast<size_t>(1 + 9 * step)];
            EXPECT_EQ(p[2], c.channel - 1) << "step " << step;
            EXPECT_EQ(p[3], c.resistorCode) << "step " << step;
            EXPECT_EQ(p[4], c.currentByte) << "step " << step;
        }
    }
    char after[KORD_TEXT_BUFFER_SIZE] = {};
    char* afterPtr = after;
    ASSERT_EQ(KORD_ADCCfg_GetPack(m.Channel(9).adcCfg, &afterPtr), 0);
    EXPECT_STREQ(after, before);
    EXPECT_TRUE(m.BlocksOf(8).empty());
}

// At its start the run stores the thermometer editor into the selected thermometer,
// which passes its resistor to the bound channel before the channel is read.
TEST(RunInstrument, TheEditorsLastChangeReachesTheBoundChannel)
{
    RunStandIns m;
    TTerm& t = Pt100Reference(m, 3, QString::fromUtf8("Эталон"));
    t.resistor = 1;
    t.current = 3;
    m.State().clbTerm->setCurrentRow(0);
    t.ShowInForm();
    m.State().term.cb03->setCurrentIndex(2);  // "1000 Ом", not yet stored

    RunFor(m, 3, 1);
    EXPECT_EQ(t.resistor, 2);
    EXPECT_EQ(m.Chan().text(3, ColResistor), QString::fromUtf8("1000 Ом"));
    const auto blocks = m.BlocksOf(2);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front()[4], 2);
}

// An empty range is read as 0 to 1, and a row the run measures keeps those texts;
// rows it does not measure keep theirs, so the project saves them as they were.
TEST(RunInstrument, OnlyMeasuredRowsTakeTheDefaultRangeTexts)
{
    struct Case {
        const char* name;
        int channel;
        std::function<void(RunStandIns&)> prepare;
        const char* tMin;
        const char* tMax;
    };
    const Case cases[] = {
        {"a measured sensor with an empty range", 1,
         [](RunStandIns& m) {
             m.SetSensor(1, "сопрот.4xW", "A", "1", "Pt100", "", "");
             m.SetSums(0, ResistanceSums(Pt100(25)));
         },
         "0", "1"},
        {"a measured sensor with its own range", 2,
         [](RunStandIns& m) {
             m.SetSensor(2, "сопрот.4xW", "B", "2", "Pt100", "-50", "200");
             m.SetSums(1, ResistanceSums(Pt100(25)));
         },
         "-50", "200"},
        {"an unticked sensor with an empty range", 4,
         [](RunStandIns& m) {
             m.SetSensor(4, "сопрот.4xW", "C", "4", "Pt100", "", "");
             m.Tick(4, false);
         },
         "", ""},
        {"an unticked bound reference", 5,
         [](RunStandIns& m) {
             Pt100Reference(m, 5, QString::fromUtf8("Эталон"), false);
             m.Tick(5, false);
         },
         "", ""},
    };
    RunStandIns m;
    std::vector<QString> before;
    for (const Case& c : cases) {
        c.prepare(m);
        // The record as the run's start reads it from the channel table.
        m.Channel(c.channel).ReadFromGrid();
        before.push_back(m.Channel(c.channel).ToText());
    }
    RunFor(m, 2, 1);
    EXPECT_EQ(m.LastMessage(), Stopped);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const TChan& ch = m.Channel(c.channel);
        EXPECT_EQ(ch.tMin, QString::fromUtf8(c.tMin));
        EXPECT_EQ(ch.tMax, QString::fromUtf8(c.tMax));
        if (QString::fromUtf8(c.tMin).isEmpty()) {
            EXPECT_EQ(ch.ToText(), before[i]);
        }
    }
}

// A period of 0 minutes corrects the reference values at every step of the loop.
TEST(RunInstrument, ACorrectionPeriodOfZeroCorrectsAtEveryStep)
{
    RunStandIns m;
    Pt100Sensor(m, 1);
    // The internal sensor's divider (parameters 6, 7, 8, 15) reads, so each
    // correction takes its three samples.
    m.sim.SetParameter(6, 0, 100.0L);
    m.sim.SetParameter(7, 0, 100.0L);
    m.sim.SetParameter(8, 0, 5.0L);
    m.sim.SetParameter(15, 0, 1.0L);
    m.State().set.seTempCorrect->setValue(0);
    RunFor(m, 1, 2);

    // Between the two readings of channel 1: sixteen steps (rows 1..16), each with
    // one correction of three internal-temperature measurements.
    int corrections = 0;
    int readings = 0;
    for (const auto& r : m.sim.Requests()) {
        if (r[2] != 1)
            continue;
        if (r[9] == 3 && r[10] == 31 && r[15] == 2)
            corrections += readings == 1;
        else if (!RunStandIns::IsIdleBlock(r) && r[12] == 0)
            ++readings;
    }
    EXPECT_EQ(readings, 2);
    EXPECT_EQ(corrections, 16 * 3);
}

// A current output through its cable's shunt; the inversion box reverses the sign
// only with ComplFunc.
TEST(RunInstrument, ACurrentOutputIsReadThroughItsCableAndInvertedOnlyWithComplFunc)
{
    struct Case {
        bool complFunc;
        bool invert;
        const char* value;
    };
    const Case cases[] = {
        {false, false, "12.00000"},
        {false, true, "12.00000"},
        {true, false, "12.00000"},
        {true, true, "-12.00000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ComplFunc " << c.complFunc << ", inverted " << c.invert);
        RunStandIns m;
        AppState& s = m.State();
        {
            IniFile ini(s.SettingsPath().toStdString());
            ini.WriteString(CableSection, "07", "100");
            ini.UpdateFile();
        }
        LoadCurrentCables(s);
        s.ComplFunc = c.complFunc;
        s.izm.chbxIzmInvert->setChecked(c.invert);
        m.SetSensor(4, "ток", "I", "4", "4-20мА", "0", "100", "250", "", "",
                    QString::fromUtf8("каб. 07"));
        // I = 1000 mV × 1.2 / 100 Ω = 12 mA.
        m.SetSums(3, {1200000, 1000000, 0});
        RunFor(m, 4, 1);
        EXPECT_EQ(m.Table().text(4, 5), c.value);
        if (!c.invert || !c.complFunc) {
            EXPECT_NEAR(static_cast<double>(m.Channel(4).temperature), 50, 1e-6);
        }
    }
}

// A cable's value is read as every number of a file: a decimal comma is a point, and
// what is no finite number of a double's range reads as 0, through which the library
// gives no reading: the channel shows "-" at every pass, never a current. Before,
// the run read the value strictly: "100,0" read as 0 and showed "-", and "1e400" was
// taken, then sent as the 6-byte real's stand-in 9999 Ω, so the channel showed a
// current of 0.12 mA and its temperature.
TEST(RunInstrument, ACableValueThatIsNoFiniteNumberNeverMeasures)
{
    const struct Case {
        const char* value;
        const char* current;
        long double temperature;
    } cases[] = {
        {"100", "12.00000", 50}, {"1e2", "12.00000", 50}, {"100,0", "12.00000", 50},
        {"nan", "-", NoValue},   {"inf", "-", NoValue},   {"-INFINITY", "-", NoValue},
        {"1e400", "-", NoValue}, {"-1e400", "-", NoValue}, {"абв", "-", NoValue},
        // Finite, and below the 6-byte real's smallest: 0.
        {"1e-400", "-", NoValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        RunStandIns m;
        AppState& s = m.State();
        {
            IniFile ini(s.SettingsPath().toStdString());
            ini.WriteString(CableSection, "07", c.value);
            ini.UpdateFile();
        }
        LoadCurrentCables(s);
        m.SetSensor(4, "ток", "I", "4", "4-20мА", "0", "100", "250", "", "", QString::fromUtf8("каб. 07"));
        // I = 1000 mV × 1.2 / 100 Ω = 12 mA, 50 °C of the range 0..100.
        m.SetSums(3, {1200000, 1000000, 0});
        RunFor(m, 4, 2);
        EXPECT_EQ(m.Table().text(4, IzmColValue), c.current);
        EXPECT_NEAR(static_cast<double>(m.Channel(4).temperature), static_cast<double>(c.temperature), 1e-6);
        EXPECT_EQ(m.LastMessage(), Stopped);
    }
}

// ---- what the run shows and stores --------------------------------------------------------

class RecordingWindow : public LargeValueView {
public:
    bool shown = true;
    int mode = 0;
    QStringList texts;
    bool IsShown() const override { return shown; }
    int DisplayMode() const override { return mode; }
    void SetValueText(const QString& text) override { texts << text; }
};

TEST(RunViews, ALargeValueWindowRepeatsTheColumnOfItsModeWhileShown)
{
    struct Case {
        bool complFunc;
        bool shown;
        int mode;
        int column;  // -1: nothing written
    };
    const Case cases[] = {
        {true, true, 0, 5}, {true, true, 1, 6}, {true, true, 2, 8},
        {true, false, 0, -1}, {false, true, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", shown " << c.shown);
        RunStandIns m;
        RecordingWindow window;
        window.shown = c.shown;
        window.mode = c.mode;
        m.State().ComplFunc = c.complFunc;
        m.Izm().largeValues = [&window](int channel) {
            return channel == 1 ? &window : nullptr;
        };
        Pt100Sensor(m, 1);
        RunFor(m, 1, 3);
        if (c.column < 0) {
            EXPECT_TRUE(window.texts.isEmpty());
        } else {
            ASSERT_EQ(window.texts.size(), 3);
            EXPECT_EQ(window.texts.last(), m.Table().text(1, c.column));
        }
    }
}

TEST(RunViews, TheTableTheReferenceAndTheGraphFollowTheReadings)
{
    RunStandIns m;
    Pt100Sensor(m, 1);
    Pt100Reference(m, 3, QString::fromUtf8("Эталон"));
    IzmControls& z = m.Izm();
    z.cbIzm1->setCurrentIndex(1);
    z.seIzm3->setValue(2);

    bool runningLooksRight = true;
    m.onValues = [&](int channel) {
        // While the run is on: the stop caption, the marker on the row being shown.
        // (The modes and buttons are enabled by the window's gate from the owner.)
        runningLooksRight = runningLooksRight && z.btnIzmGo->text() == QString::fromUtf8("Выкл.") &&
                            z.btnIzmGo->icon().cacheKey() == z.ilIzmOnOff[1].cacheKey() &&
                            m.State().instrument.Current() == InstrumentOwner::Holder::Run &&
                            m.Table().hasCellImage(channel, 0) && m.State().instrument.ExchangeOn() == 1;
        // Ready once the drift stayed within its limit for more than a minute.
        if (channel == 1 && m.Table().isChecked(1, 9))
            m.State().IzmThread->StopFlag = 1;
    };
    ThreadIzm& run = m.Start();
    ASSERT_TRUE(m.WaitForEnd(run));
    EXPECT_TRUE(runningLooksRight);
    ExpectIdlePage(m);

    const Grid& t = m.Table();
    EXPECT_EQ(t.text(1, 5), "109.73466");
    for (int col : {6, 7, 8})
        EXPECT_NEAR(t.text(1, col).toDouble(), 0, 1e-5) << "column " << col;
    // Ready only while the run decides it (it stopped on the box being ticked).
    EXPECT_FALSE(t.isChecked(1, 9));

    const TChan& sensor = m.Channel(1);
    const TChan& reference = m.Channel(3);
    EXPECT_NEAR(static_cast<double>(sensor.value), 109.73466, 1e-9);
    EXPECT_NEAR(static_cast<double>(sensor.temperature), 25, 1e-4);
    EXPECT_NEAR(static_cast<double>(sensor.referenceTemperature), static_cast<double>(reference.temperature), 1e-9);
    // The same resistance through the standard Pt100 and through the thermometer's
    // polynomial: the same temperature to well within the table's five decimals.
    EXPECT_NEAR(static_cast<double>(sensor.deviation), 0, 1e-6);
    EXPECT_NEAR(static_cast<double>(sensor.sdMean), 0, 1e-9);
    EXPECT_EQ(z.edIzm01->text(), FixedText(reference.temperature, 5, 10));

    ASSERT_TRUE(m.State().TermEx.has_value());
    EXPECT_EQ(m.State().TermEx->referenceRow, 3);
    EXPECT_EQ(m.State().TermEx->sampleCount, 2);

    // The graph's x: minutes since the run started, growing.
    ASSERT_GE(m.points.size(), 4u);
    EXPECT_EQ(m.events.count("clear"), 1);
    for (size_t i = 1; i < m.points.size(); ++i)
        EXPECT_GT(m.points[i].minutes, m.points[i - 1].minutes);
    EXPECT_GT(m.points.front().minutes, 0);
    EXPECT_NEAR(static_cast<double>(m.points.back().value), 109.73466, 1e-9);
    // The reading windows are emptied at the end, the results stay.
    EXPECT_TRUE(sensor.window.values.empty());
}

// ---- the operator's changes during a run ------------------------------------------------------

// A row unticked while it is being measured: the reading is made and the channel's
// reference temperature follows it, but nothing is shown and no result stored.
TEST(RunChanges, ARowUntickedDuringItsReadingIsNeitherShownNorStored)
{
    RunStandIns m;
    Pt100Sensor(m, 1);
    Pt100Sensor(m, 2);
    m.gate.Arm(1, 2);
    ThreadIzm& run = m.Start();
    ASSERT_TRUE(WaitUntil([&] { return m.gate.Arrived(); }));
    const QString shownBefore = m.Table().text(2, 5);
    TChan& ch = m.Channel(2);
    ch.value = 777;
    ch.temperature = 777;
    ch.deviation = 777;
    ch.sdMean = 777;
    ch.referenceTemperature = 555;
    m.Tick(2, false);
    m.gate.Release();
    ASSERT_TRUE(WaitUntil([&] { return m.Readings(1) >= 3; }));
    run.StopAndWait();
    ASSERT_TRUE(m.WaitForEnd(run));

    EXPECT_EQ(m.Readings(2), 1);
    EXPECT_EQ(m.Table().text(2, 5), shownBefore);
    EXPECT_EQ(ch.value, 777);
    EXPECT_EQ(ch.temperature, 777);
    EXPECT_EQ(ch.deviation, 777);
    EXPECT_EQ(ch.sdMean, 777);
    EXPECT_NEAR(static_cast<double>(ch.referenceTemperature), 25, 1e-9);
    EXPECT_EQ(m.BlocksOf(1).size(), 2u);
}

// Choosing another reference during a run: the next step re-reads it and the walk
// goes on from the new reference row.
TEST(RunChanges, ANewReferenceIsTakenAtTheNextStep)
{
    RunStandIns m;
    Pt100Sensor(m, 1);
    Pt100Reference(m, 3, "A");
    Pt100Reference(m, 5, "B");
    m.Izm().cbIzm1->setCurrentIndex(1);
    std::vector<int> shown;
    m.onValues = [&](int channel) {
        shown.push_back(channel);
        if (shown.size() == 5) {
            // As the chooser's handler does.
            m.Izm().cbIzm1->setCurrentIndex(2);
            m.State().IzmThread->RefChanged = 1;
        }
        if (shown.size() == 11)
            m.State().IzmThread->StopFlag = 1;
    };
    ASSERT_TRUE(m.WaitForEnd(m.Start()));
    EXPECT_EQ(shown, (std::vector<int>{3, 1, 5, 3, 1, 5, 1, 3, 5, 1, 3}));
    ASSERT_TRUE(m.State().TermEx.has_value());
    EXPECT_EQ(m.State().TermEx->referenceRow, 5);
}

// A smaller window during a run keeps the newest readings: statistics start at once.
TEST(RunChanges, AWindowMadeSmallerDuringARunKeepsItsNewestReadings)
{
    RunStandIns m;
    Pt100Sensor(m, 1);
    std::vector<std::vector<int32_t>> sums;
    for (int i = 0; i < 8; ++i)
        sums.push_back(ResistanceSums(Pt100(25 + 0.1L * i)));
    m.SetSumSequence(0, sums);
    m.Izm().seIzm3->setValue(4);
    QStringList sd;
    m.onValues = [&](int channel) {
        if (channel != 1)
            return;
        sd << m.Table().text(1, 7);
        if (sd.size() == 2)
            m.Izm().seIzm3->setValue(2);
        if (sd.size() == 4)
            m.State().IzmThread->StopFlag = 1;
    };
    ASSERT_TRUE(m.WaitForEnd(m.Start()));
    ASSERT_EQ(sd.size(), 4);
    EXPECT_EQ(sd[0], "-");
    EXPECT_EQ(sd[1], "-");
    // Readings 3 and 4 with a window of 2: the spread of two temperatures 0.1 °C
    // apart (the sums hold the resistances to 0.00001 Ω, about 0.00003 °C).
    EXPECT_NEAR(sd[3].toDouble(), 0.1 / std::sqrt(2.0), 5e-5);
    EXPECT_NEAR(static_cast<double>(m.Channel(1).sdMean), 0.1 / 2, 5e-5);
}

TEST(RunChanges, ALogIsSavedEveryNMinutesWhileTheRunGoesOn)
{
    RunStandIns m;
    QTemporaryDir dir;
    const QString path = dir.filePath("periodic.txt");
    Pt100Sensor(m, 1);
    SettingsControls& s = m.State().set;
    s.edSet14->setText(path);
    s.ChBxRezSave1->setChecked(true);
    s.seRezSave->setValue(1);
    m.onValues = [&](int) {
        if (QFile(path).size() > 0 && m.Readings(1) >= 2)
            m.State().IzmThread->StopFlag = 1;
    };
    ASSERT_TRUE(m.WaitForEnd(m.Start()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("\r\nD "));
}

TEST(RunChanges, ALogThatCannotBeWrittenIsReportedAndTheRunGoesOn)
{
    RunStandIns m;
    QTemporaryDir dir;
    const QString path = dir.filePath("no-such-folder/log.txt");
    Pt100Sensor(m, 1);
    m.State().set.edSet14->setText(path);
    m.State().set.ChBxRezSave2->setChecked(true);
    const QString failed = "msg:" + QString::fromUtf8("Ошибка записи в файл ") + path +
                           QString::fromUtf8(": папка не найдена");
    m.onValues = [&](int) {
        if (m.events.count(failed) >= 2)
            m.State().IzmThread->StopFlag = 1;
    };
    ASSERT_TRUE(m.WaitForEnd(m.Start()));
    // Reported after each pass, and each pass went on measuring.
    EXPECT_GE(m.events.count(failed), 2);
    EXPECT_GE(m.Readings(1), 3);
    EXPECT_EQ(m.LastMessage(), Stopped);
    EXPECT_FALSE(QFile::exists(path));
}

// ---- points recorded while a run is on ------------------------------------------------------

// From the press of "Вкл." a point carries only this run's readings: before the run
// has read anything it has no reference and no measured channel, although the
// previous run left its results in the channels.
TEST(RunPoints, APointCarriesOnlyTheReadingsOfTheRunOnNow)
{
    RunStandIns m;
    Pt100Sensor(m, 1);
    Pt100Reference(m, 3, QString::fromUtf8("Эталон"));
    m.Izm().cbIzm1->setCurrentIndex(1);
    RunFor(m, 1, 1);
    ASSERT_TRUE(m.State().TermEx.has_value());
    ASSERT_EQ(m.State().TermEx->referenceRow, 3);

    struct Stage {
        const char* name;
        std::function<void()> reach;
        bool read;  // the run has read rows 1 and 3
    };
    ThreadIzm* run = nullptr;
    int readings = 0;
    const Stage stages[] = {
        // The worker shows nothing before the main thread takes events again.
        {"just after the press", [&] {
             readings = m.Readings(1);
             run = &m.Start();
         }, false},
        {"after the run's first readings",
         [&] { ASSERT_TRUE(WaitUntil([&] { return m.Readings(1) > readings; })); }, true},
        {"after the run's end", [&] {
             run->StopAndWait();
             ASSERT_TRUE(m.WaitForEnd(*run));
         }, true},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        stage.reach();
        TPointRez p(m.State(), QString::fromUtf8("Точка №1"));
        p.Capture();
        EXPECT_EQ(p.results[0]->measured, stage.read);
        EXPECT_EQ(p.results[2]->measured, stage.read);
        EXPECT_FALSE(p.results[1]->measured);
        if (stage.read) {
            EXPECT_NEAR(static_cast<double>(p.refTemperature), 25, 1e-3);
            EXPECT_NEAR(static_cast<double>(p.refValue), 109.73466, 1e-9);
            EXPECT_EQ(p.TermIndex(), 0);
        } else {
            EXPECT_EQ(p.refTemperature, NoValue);
            EXPECT_EQ(p.prevRefTemperature, NoValue);
            EXPECT_EQ(p.refValue, NoValue);
            EXPECT_EQ(p.TermIndex(), -1);
        }
    }
}

// The log takes, as a point does, only what the run on now has read: a row the run
// has not read yet still shows the previous run's results in the measurement table
// and is logged as not measured. Run 1 reads two Pt100 at 25 °C, run 2 at 50 °C
// writes a block at each stage; the log is left in <build>/artifacts/log-two-runs.txt.
TEST(RunLog, ABlockCarriesOnlyTheReadingsOfTheRunOnNow)
{
    const QString artifacts = QString(KORD4_BINARY_DIR) + "/artifacts";
    QDir().mkpath(artifacts);
    const QString path = artifacts + "/log-two-runs.txt";
    QFile::remove(path);

    RunStandIns m;
    AppState& s = m.State();
    s.set.edSet14->setText(path);
    Pt100Sensor(m, 1, QString::fromUtf8("ТС-1"));
    Pt100Sensor(m, 2, QString::fromUtf8("ТС-2"));
    RunFor(m, 2, 1);
    ASSERT_TRUE(WriteMeasurementLog(s, path));
    m.SetSums(0, ResistanceSums(Pt100(50)));
    m.SetSums(1, ResistanceSums(Pt100(50)));
    m.Izm().edIzm01_->setValue(50);

    // The last block of the log: its sensor lines' fields.
    const auto lastBlock = [&] {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromStdString(Cp1251ToUtf8(f.readAll().toStdString())).split("\r\n");
        qsizetype at = lines.size() - 1;
        while (at > 0 && lines[at - 1].startsWith('D'))
            --at;
        std::vector<QStringList> block;
        for (qsizetype i = at; i < lines.size() && lines[i].startsWith('D'); ++i)
            block.push_back(lines[i].mid(1).split(' ', Qt::SkipEmptyParts));
        return block;
    };

    struct Stage {
        const char* name;
        std::function<void()> save;  // reaches the stage and writes a block
        const char* value1;          // channel 1's value, "-": not measured
    };
    ThreadIzm* run = nullptr;
    const Stage stages[] = {
        {"just after the press", [&] {
             run = &m.Start();
             ASSERT_TRUE(WriteMeasurementLog(s, path));
         }, "-"},
        // Saved as the operator's command would be between the run's first reading
        // of channel 1 and its reading of channel 2; the run then stops.
        {"at the run's first reading of channel 1", [&] {
             bool posted = false;
             bool saved = false;
             m.onValues = [&](int channel) {
                 if (channel != 1 || posted)
                     return;
                 posted = true;
                 QMetaObject::invokeMethod(
                     QCoreApplication::instance(),
                     [&] {
                         EXPECT_TRUE(WriteMeasurementLog(s, path));
                         saved = true;
                         s.IzmThread->StopFlag = 1;
                     },
                     Qt::QueuedConnection);
             };
             ASSERT_TRUE(WaitUntil([&] { return saved; }));
             ASSERT_TRUE(m.WaitForEnd(*run));
             m.onValues = nullptr;
         }, "119.39712"},
        {"after the run's end", [&] { ASSERT_TRUE(WriteMeasurementLog(s, path)); }, "119.39712"},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        stage.save();
        const std::vector<QStringList> block = lastBlock();
        ASSERT_EQ(block.size(), 2u);
        // Name, serial, characteristic, reference, value, deviation, range, length.
        ASSERT_EQ(block[0].size(), 9) << block[0].join(' ').toStdString();
        ASSERT_EQ(block[1].size(), 9) << block[1].join(' ').toStdString();
        EXPECT_EQ(block[0][4], stage.value1);
        if (std::string(stage.value1) == "-") {
            EXPECT_EQ(block[0].mid(3, 3), (QStringList{"-", "-", "-"}));
        }
        // Channel 2 is never read by run 2: its run-1 value and reference stay out.
        EXPECT_EQ(block[1].mid(0, 6),
                  (QStringList{QString::fromUtf8("ТС-2"), "1002", "Pt100", "-", "-", "-"}));
        for (const QStringList& line : block)
            EXPECT_FALSE(line.contains("109.73466")) << line.join(' ').toStdString();
    }
}

// ---- stopping and destroying ----------------------------------------------------------------

// A stop asked while the worker waits for its view update: the update sees the
// stop, shows nothing, and the run ends through its stop update.
TEST(RunStopping, AStopWhileTheWorkerWaitsInItsViewUpdateEndsTheRun)
{
    RunStandIns m;
    Pt100Sensor(m, 1);
    Pt100Reference(m, 3, QString::fromUtf8("Эталон"));
    m.Izm().cbIzm1->setCurrentIndex(1);
    m.gate.Arm(2, 3);
    ThreadIzm& run = m.Start();
    ASSERT_TRUE(WaitUntil([&] { return m.gate.Arrived(); }));
    // The reference's third reading reads 26 °C. From here on the main thread takes
    // no event until it stops the run, so the worker ends up waiting for ShowValues.
    m.SetSums(2, ResistanceSums(Pt100(26)));
    m.gate.Release();
    QThread::msleep(100);
    run.StopAndWait();

    EXPECT_TRUE(run.isFinished());
    EXPECT_TRUE(run.Ended());
    EXPECT_EQ(m.Readings(3), 2);
    const TChan& ref = m.Channel(3);
    EXPECT_NEAR(static_cast<double>(ref.value), 109.73466, 1e-9);
    // The reading was made: the tracker took it, and the channel's reference follows.
    EXPECT_NEAR(static_cast<double>(ref.referenceTemperature), 26, 1e-3);
    EXPECT_EQ(m.LastMessage(), Stopped);
    EXPECT_EQ(m.events.last(), "stop");
    EXPECT_EQ(m.sim.LastAdcBlock(), RunStandIns::IdleBlock());
    ExpectIdlePage(m);
}

TEST(RunStopping, DestroyingARunningRunStopsAndJoinsIt)
{
    for (const bool inExchange : {false, true}) {
        SCOPED_TRACE(inExchange ? "worker waiting for the instrument" : "worker between steps");
        RunStandIns m;
        Pt100Sensor(m, 1);
        std::atomic<bool> destroying{false};
        std::thread releaser;
        if (inExchange) {
            m.gate.Arm(0, 2);
            m.Start();
            ASSERT_TRUE(WaitUntil([&] { return m.gate.Arrived(); }));
            // The instrument answers once the destruction has begun.
            releaser = std::thread([&] {
                while (!destroying)
                    std::this_thread::yield();
                m.gate.Release();
            });
        } else {
            m.Start();
            ASSERT_TRUE(WaitUntil([&] { return m.Readings(1) >= 2; }));
        }
        destroying = true;
        m.State().IzmThread.reset();
        if (releaser.joinable())
            releaser.join();
        EXPECT_EQ(m.events.last(), "stop");
        EXPECT_EQ(m.LastMessage(), Stopped);
        ExpectIdlePage(m);
    }
}

// A control the run reads that no page registered ends the run before its first
// reading, instead of measuring with values nobody chose (a window of 2, no drift
// limit). The control's name is the program's own word: the operator reads that an
// internal error ended the run, and standard error names the control (before, the
// operator read the name).
TEST(RunBindings, AControlNoPageRegisteredEndsTheRunNamingIt)
{
    struct Case {
        const char* name;
        std::function<void(AppState&)> unbind;
    };
    const Case cases[] = {
        {"asgIzm", [](AppState& s) { s.izm.asgIzm = nullptr; }},
        {"rb02", [](AppState& s) { s.izm.rb02 = nullptr; }},
        {"rb03", [](AppState& s) { s.izm.rb03 = nullptr; }},
        {"seIzm3", [](AppState& s) { s.izm.seIzm3 = nullptr; }},
        {"chbxIzm1", [](AppState& s) { s.izm.chbxIzm1 = nullptr; }},
        {"seIzm1", [](AppState& s) { s.izm.seIzm1 = nullptr; }},
        {"seIzm2", [](AppState& s) { s.izm.seIzm2 = nullptr; }},
        {"chbxIzmInvert", [](AppState& s) { s.izm.chbxIzmInvert = nullptr; }},
        {"ChBxRezSave1", [](AppState& s) { s.set.ChBxRezSave1 = nullptr; }},
        {"seRezSave", [](AppState& s) { s.set.seRezSave = nullptr; }},
        {"ChBxRezSave2", [](AppState& s) { s.set.ChBxRezSave2 = nullptr; }},
        {"edSet14", [](AppState& s) { s.set.edSet14 = nullptr; }},
        {"seTempCorrect", [](AppState& s) { s.set.seTempCorrect = nullptr; }},
        {"cbIzm1", [](AppState& s) { s.izm.cbIzm1 = nullptr; }},
        {"edIzm01_", [](AppState& s) { s.izm.edIzm01_ = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunStandIns m;
        Pt100Sensor(m, 1);
        c.unbind(m.State());
        testing::internal::CaptureStderr();
        ThreadIzm& run = m.Start();
        const bool ended = m.WaitForEnd(run);
        const std::string detail = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ended);
        EXPECT_EQ(m.LastMessage(), FailedWith(QString::fromUtf8("внутренняя ошибка программы")));
        EXPECT_NE(detail.find(std::string("kord4: не подключен элемент ") + c.name + "\n"), std::string::npos)
            << detail;
        EXPECT_EQ(m.Readings(1), 0);
        EXPECT_FALSE(m.State().instrument.Busy());
    }
}

// An exception that ends a run is told through the Russian reasons, as every failure
// is: the words of the system or of a library (English, whatever the locale) go to
// standard error. Before, the operator read what() as it stood ("Измерение прервано,
// ошибка: vector::_M_range_check: …").
TEST(RunEndings, AnExceptionEndsTheRunInRussianItsOwnWordsOnStandardError)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* told;    // after "Измерение прервано, ошибка: "
        const char* detail;  // the start of a line on standard error after "kord4: "; nullptr: nothing
    };
    const Case cases[] = {
        {"the C++ library's words",
         [] {
             std::vector<int> none;
             (void)none.at(3);
         },
         "внутренняя ошибка программы", "vector::_M_range_check: __n (which is 3) >= this->size() (which is 0)"},
        {"an English runtime error", [] { throw std::runtime_error("chart unavailable"); },
         "внутренняя ошибка программы", "chart unavailable"},
        {"a system error", [] { throw std::system_error(EIO, std::generic_category(), "write chart"); },
         "ошибка ввода-вывода (сбой диска или носителя)", "write chart: "},
        {"no memory", [] { throw std::bad_alloc(); }, "недостаточно памяти", "std::bad_alloc"},
        {"the program's own Russian words", [] { throw std::runtime_error("график недоступен"); },
         "график недоступен", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunStandIns m;
        Pt100Sensor(m, 1);
        m.State().AddGraphPoints = [&c](int, double, long double, long double, long double, long double) {
            c.raise();
        };
        testing::internal::CaptureStderr();
        ThreadIzm& run = m.Start();
        const bool ended = m.WaitForEnd(run);
        const std::string detail = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ended);
        const QString told = m.LastMessage();
        EXPECT_EQ(told, FailedWith(QString::fromUtf8(c.told) + QString::fromUtf8(" при измерении (канал 01)")));
        EXPECT_FALSE(HasLatinLetter(told.toStdString())) << told.toStdString();
        if (c.detail != nullptr)
            EXPECT_NE(detail.find(std::string("kord4: ") + c.detail), std::string::npos) << detail;
        else
            EXPECT_EQ(detail.find("kord4: "), std::string::npos) << detail;
        ExpectIdlePage(m);
    }
}

TEST(RunStopping, ASecondStartDuringARunIsRefused)
{
    RunStandIns m;
    AppState& s = m.State();
    Pt100Sensor(m, 1);
    ASSERT_TRUE(StartIzmThread(s));
    ThreadIzm* first = s.IzmThread.get();
    EXPECT_FALSE(StartIzmThread(s));
    EXPECT_EQ(s.IzmThread.get(), first);
    EXPECT_FALSE(first->Start());
    ASSERT_TRUE(WaitUntil([&] { return m.Readings(1) >= 1; }));
    first->StopAndWait();
    ASSERT_TRUE(first->Ended());

    // Another worker on the instrument (the connection test) blocks a start too.
    {
        const InstrumentClaim service = s.instrument.Claim(InstrumentOwner::Holder::Service);
        EXPECT_FALSE(StartIzmThread(s));
    }
    ASSERT_TRUE(StartIzmThread(s));
    EXPECT_NE(s.IzmThread.get(), nullptr);
    s.IzmThread->StopAndWait();
    EXPECT_TRUE(s.IzmThread->Ended());
}

// The instrument is taken the moment a run starts, not when its worker first reaches
// the main thread: a connection test pressed in the same turn of the event loop (a
// press queued behind "Вкл.") finds it taken and starts nothing beside the run.
TEST(RunStopping, TheInstrumentIsTakenFromTheStart)
{
    RunStandIns m;
    AppState& s = m.State();
    Pt100Sensor(m, 1);
    ASSERT_TRUE(StartIzmThread(s));
    EXPECT_EQ(s.instrument.ExchangeOn(), 1);
    s.IzmThread->StopAndWait();
    EXPECT_TRUE(s.IzmThread->Ended());
    EXPECT_EQ(s.instrument.ExchangeOn(), 0);
}

// ---- end to end ---------------------------------------------------------------------------------

// Three channels at 25 °C (a 4-wire Pt100, a type K on the instrument's cold junction,
// a reference Pt100 as the run's reference), "Опрос", the log after every pass: two
// passes, a third with the sensors unticked, then the stop. The log is left in
// <build>/artifacts/run-log.txt.
TEST(RunEndToEnd, ThreePassesLogAHeaderTwoSensorBlocksAndAReferenceBlock)
{
    const QString artifacts = QString(KORD4_BINARY_DIR) + "/artifacts";
    QDir().mkpath(artifacts);
    const QString path = artifacts + "/run-log.txt";
    QFile::remove(path);

    RunStandIns m;
    AppState& s = m.State();
    s.set.edSet01->setText(QString::fromUtf8("Иванов И.И."));
    s.set.edSet03->setText("21");
    s.set.edSet04->setText("750");
    s.set.edSet05->setText("45");
    s.set.edSet07->setText(QString::fromUtf8("КОРД-4"));
    s.set.edSet09->setText("123");
    s.set.edSet14->setText(path);
    s.set.ChBxRezSave2->setChecked(true);

    m.SetSensor(1, "сопрот.4xW", QString::fromUtf8("ТС-1"), "1001", "Pt100", "0", "100", "250");
    m.SetSums(0, ResistanceSums(Pt100(25)));
    m.SetSensor(2, "термопара", QString::fromUtf8("ТП-2"), "2002", QString::fromUtf8("ХА(K)"), "0",
                "400", "500");
    // The cold junction's Pt100 at 25 °C through the 150 Ω resistor, the
    // thermocouple's own voltage 0: the junction's 1.000 mV is all there is.
    const uint8_t resistor150[6] = {1, 1, 1, 1, 1, 1};
    ASSERT_EQ(KORD_ADCCfg_SetSupportingResistor(s.AdcCfg[3], resistor150, 5), 0);
    m.SetSums(1, {static_cast<int32_t>(std::llround(Pt100(25) * 100000)), Span, 0, 0, 1000000, 0});
    TTerm& ets = Pt100Reference(m, 3, QString::fromUtf8("ЭТС-100"));
    ets.type = QString::fromUtf8("ЭТС-100");
    ets.number = "2045";
    ets.grade = "2";
    m.Izm().cbIzm1->setCurrentIndex(1);

    int referenceReadings = 0;
    m.onValues = [&](int channel) {
        if (channel != 3)
            return;
        ++referenceReadings;
        if (referenceReadings == 3) {
            m.Tick(1, false);
            m.Tick(2, false);
        } else if (referenceReadings == 4) {
            s.IzmThread->StopFlag = 1;
        }
    };
    ASSERT_TRUE(m.WaitForEnd(m.Start()));
    EXPECT_EQ(m.LastMessage(), Stopped);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QStringList lines = QString::fromStdString(Cp1251ToUtf8(bytes.toStdString())).split("\r\n");
    ASSERT_EQ(lines.takeLast(), "");
    ASSERT_EQ(lines.size(), 18) << bytes.toStdString();

    const QStringList header = {
        QStringLiteral("02.03.2026"),
        QString::fromUtf8("ФИО поверителя: Иванов И.И."),
        QString::fromUtf8("Измерительная система КОРД-4 № 123"),
        QString::fromUtf8("Эталонный термометр ЭТС-100, №2045, 2-го разряда"),
        QString::fromUtf8("Температура окружающей среды 21 °C"),
        QString::fromUtf8("Атмосферное давление 750 мм.рт.ст."),
        QString::fromUtf8("Относительная влажность 45 %"),
        QString(81, '-'),
        QString::fromUtf8(" Обознач. Зав. №     НСХ  Температура     Значение Откл. от НСХ  Tmin  Tmax Длина"),
        QString(81, '-'),
    };
    EXPECT_EQ(lines.mid(0, 10), header);

    // Each field right-aligned in its column, filled, and the line no longer than
    // the ruler: nothing overflowed.
    const int widths[] = {7, 6, 7, 12, 12, 12, 5, 5, 5};
    const auto fields = [&](const QString& line) {
        QStringList f;
        EXPECT_EQ(line.size(), 81) << line.toStdString();
        EXPECT_TRUE(line.startsWith('D'));
        int pos = 1;
        for (int w : widths) {
            EXPECT_EQ(line.mid(pos, 1), " ");
            const QString field = line.mid(pos + 1, w);
            EXPECT_FALSE(field.trimmed().isEmpty()) << line.toStdString();
            EXPECT_FALSE(field.endsWith(' ')) << line.toStdString();
            f << field.trimmed();
            pos += 1 + w;
        }
        return f;
    };
    const auto near = [](const QString& text, double expected, double tolerance) {
        bool ok = false;
        const double v = text.toDouble(&ok);
        return ok && std::fabs(v - expected) <= tolerance;
    };
    for (int block = 0; block < 2; ++block) {
        SCOPED_TRACE(testing::Message() << "sensor block " << block + 1);
        const int at = 10 + 3 * block;
        EXPECT_FALSE(lines[at].isEmpty());
        EXPECT_FALSE(lines[at].startsWith('D'));
        EXPECT_TRUE(lines[at].contains(':')) << lines[at].toStdString();
        const QStringList rt = fields(lines[at + 1]);
        EXPECT_EQ(rt.mid(0, 3), (QStringList{QString::fromUtf8("ТС-1"), "1001", "Pt100"}));
        EXPECT_TRUE(near(rt[3], 25, 1e-3)) << rt[3].toStdString();
        EXPECT_EQ(rt[4], "109.73466");
        EXPECT_TRUE(near(rt[5], 0, 1e-4)) << rt[5].toStdString();
        EXPECT_EQ(rt.mid(6), (QStringList{"0", "100", "250"}));
        const QStringList tc = fields(lines[at + 2]);
        EXPECT_EQ(tc.mid(0, 3),
                  (QStringList{QString::fromUtf8("ТП-2"), "2002", QString::fromUtf8("ХА(K)")}));
        EXPECT_TRUE(near(tc[3], 25, 1e-3)) << tc[3].toStdString();
        EXPECT_TRUE(near(tc[4], 1.000, 1e-3)) << tc[4].toStdString();
        // The type K inverse is an approximation: the junction's 1.000 mV reads back
        // a little off 25 °C.
        EXPECT_TRUE(near(tc[5], 0, 0.05)) << tc[5].toStdString();
        EXPECT_EQ(tc.mid(6), (QStringList{"0", "400", "500"}));
    }
    // The third pass: only the reference was ticked.
    EXPECT_TRUE(lines[16].contains(':'));
    const QString ref = lines[17];
    ASSERT_EQ(ref.size(), 63) << ref.toStdString();
    EXPECT_EQ(ref.left(24), QString::fromUtf8("D ЭТС-100").leftJustified(24, ' '));
    const QStringList refFields = ref.mid(24).split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(refFields.size(), 3);
    EXPECT_EQ(refFields[0], "109.73466");
    EXPECT_TRUE(near(refFields[1], 25, 1e-3)) << refFields[1].toStdString();
    EXPECT_TRUE(near(refFields[2], 0, 1e-9)) << refFields[2].toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ref.mid(24 + 13 * i, 1), " ");
}

}  // namespace
}  // namespace kord4::test
