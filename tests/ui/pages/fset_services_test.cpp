// The connection test and the initialisation against the simulated instrument on a
// pseudo-terminal, found by the page's own port search (KORD4_EXTRA_PORTS).
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <span>
#include <cstdlib>

#include "command_gate.h"
#include "fset_u.h"
#include "instrument_sim.h"
#include "look_u.h"
#include "page_fixture.h"
#include "wait_until.h"
#include "qx_com.h"

namespace kord4::test {
namespace {

using namespace std::chrono_literals;
using sim::Fault;

constexpr int SerialNumber = 230417;

// Command 6 (read a parameter) for parameter 17, the serial number.
bool IsSerialNumberRead(std::span<const uint8_t> request)
{
    // The size check keeps both indexes in range, so a frame of three bytes or fewer never counts
    // as the read.
    return request.size() > 3 && request[2] == 6 && request[3] == 17;
}

class ServicesTest : public PageTest {
protected:
    ServicesTest()
    {
        // The initialisation copies this value into edSet15 and edSet09, which is why the cases
        // below expect the serial number as text in both fields.
        simulator.SetParameter(17, 0, SerialNumber);
        // This must be set before FillPortLists runs, or the simulator's pseudo-terminal is not
        // among the listed ports; the 1 overwrites a value left in the environment.
        setenv(QX_ExtraPortsVariable, simulator.PortName().c_str(), 1);
        state.Device = KORD_Device_Create();
        izmGoButton = std::make_unique<QPushButton>(QString::fromUtf8("Вкл."));
        izmGo = izmGoButton.get();
        // The start button lives outside the window, so a test can still check it while the page
        // is being freed.
        state.izm.btnIzmGo = izmGo;
        page = new TfrmSettings(link, window.get());
        EXPECT_TRUE(page->FillPortLists());
        // findText gives -1 when the simulator's port was not listed, and the EXPECT_GE then fails
        // before the index is used.
        const int port = page->cbCOM->findText(QString::fromStdString(simulator.PortName()));
        EXPECT_GE(port, 0);
        page->cbCOM->setCurrentIndex(port);
        // As the main window brings its commands in line with the gate.
        link.onUpdateStatus = [this] {
            page->SetConnectionEnabled(Allowed(state, Command::EditConnection));
            page->SetServicesEnabled(Allowed(state, Command::Services));
            izmGo->setEnabled(Allowed(state, Command::StartRun));
        };
        // Every test starts from an unmodified project, so it can check whether a service marks
        // it.
        state.PrjState = 1;
    }
    ~ServicesTest() override
    {
        // Members are destroyed after this body, so the page finishes its services while the
        // simulator they talk to still exists.
        window.reset();  // the page waits for its services
        unsetenv(QX_ExtraPortsVariable);
    }

    // Presses a service's button.
    void Press(bool initialize)
    {
        if (initialize)
            page->btnSetInitializeClick();
        else
            page->btnSetCheckTieClick();
    }
    // Runs a service to its end.
    void Run(bool initialize)
    {
        Press(initialize);
        // Both conditions are needed: the page has no running service, and the instrument claim
        // has been released, so the next Run in the loop can claim it again.
        ASSERT_TRUE(WaitUntil([&] { return !page->ServicesRunning() && state.instrument.ExchangeOn() == 0; }));
    }

    bool ControlsEnabled() const
    {
        // Used after a service ends to check that the status update enabled every control the gate
        // had turned off.
        return page->btnSetCheckTie->isEnabled() && page->btnSetInitialize->isEnabled() &&
               page->gbConnection->isEnabled() && izmGo->isEnabled();
    }

    sim::InstrumentSimulator simulator;
    std::unique_ptr<QPushButton> izmGoButton;  // the main window's, outlives the page
    QPushButton* izmGo = nullptr;
    TfrmSettings* page = nullptr;
};

// One row per service run, giving the fault the simulator injects, the DeviceInitialized flag
// before and after, the expected result text and colour, the two fields afterwards, the messages
// logged and the expected PrjState.
struct ServiceCase {
    const char* what;
    bool initialize;
    Fault fault;
    uint8_t initializedBefore;
    const char* result;
    QColor color;
    uint8_t initializedAfter;
    const char* serial;  // edSet15 afterwards
    const char* number;  // edSet09 afterwards
    std::vector<const char*> messages;
    uint8_t prjState;
};

TEST_F(ServicesTest, ResultsAndStatesOfBothServices)
{
    // The string outlives the table, so the c_str pointers stored in the cases stay valid.
    const std::string serial = std::to_string(SerialNumber);
    // The connection test leaves DeviceInitialized as it was (1 stays 1 after the bad checksum),
    // while the initialisation sets it to 1 on success and to 0 on failure. A failed
    // initialisation also empties edSet15 and leaves "77" in edSet09.
    const ServiceCase cases[] = {
        {"connection test, instrument answers", false, Fault::None, 0, "Ok", Qt::blue, 0, "old", "77",
         {}, 1},
        {"connection test, bad checksum", false, Fault::BadDataChecksum, 1, "Ошибка:-103 (ошибка контрольной суммы)", Qt::red,
         1, "old", "77", {}, 1},
        {"connection test, another instrument", false, Fault::OtherNumber, 0, "Ошибка:-104 (ответил другой прибор)", Qt::red,
         0, "old", "77", {}, 1},
        {"initialisation", true, Fault::None, 0, "Ok", Qt::blue, 1, serial.c_str(), serial.c_str(),
         {"Производится инициализация прибора...", "Инициализация успешно завершена"}, 0},
        {"initialisation, bad checksum", true, Fault::BadDataChecksum, 0, "Ошибка:-103 (ошибка контрольной суммы)", Qt::red, 0,
         "", "77", {"Производится инициализация прибора...", "Ошибка инициализации: -103 (ошибка контрольной суммы)"}, 1},
    };
    for (const ServiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        simulator.SetFault(c.fault);
        state.DeviceInitialized = c.initializedBefore;
        state.PrjState = 1;
        page->edSet15->setText("old");
        page->edSet09->setText("77");
        // Setting edSet09 above marks the project, so the unmodified state is set again after it.
        state.PrjState = 1;
        link.messages.clear();
        link.exchangeSeen.clear();

        Run(c.initialize);

        // The initialisation reports in edSet11 and the connection test in edSet10.
        QLineEdit* result = c.initialize ? page->edSet11 : page->edSet10;
        EXPECT_EQ(result->text(), QString::fromUtf8(c.result));
        EXPECT_EQ(TextColor(result), c.color);
        EXPECT_EQ(state.DeviceInitialized.load(), c.initializedAfter);
        EXPECT_EQ(page->edSet15->text(), QString::fromUtf8(c.serial));
        EXPECT_EQ(page->edSet09->text(), QString::fromUtf8(c.number));
        QStringList messages;
        for (const char* msg : c.messages)
            messages << QString::fromUtf8(msg);
        EXPECT_EQ(link.messages, messages);
        EXPECT_EQ(state.PrjState, c.prjState) << "the serial number marks the project through edSet09";
        // The exchange states recorded by the link must start at 1 and end at 0, so the service
        // claimed the instrument and then released it.
        ASSERT_GE(link.exchangeSeen.size(), 2u);
        EXPECT_EQ(link.exchangeSeen.front(), 1);
        EXPECT_EQ(link.exchangeSeen.back(), 0);
        EXPECT_TRUE(ControlsEnabled());
    }
}

TEST_F(ServicesTest, ConnectionSnapshotReachesTheInstrument)
{
    // The simulator answers only at address 12. The page reads seAddr when each service starts, so
    // changing it to 13 between runs turns the result into an error.
    simulator.SetNumber(12);
    page->seAddr->setValue(12);
    Run(false);
    EXPECT_EQ(page->edSet10->text(), "Ok");
    page->seAddr->setValue(13);
    Run(false);
    EXPECT_TRUE(page->edSet10->text().startsWith(QString::fromUtf8("Ошибка:")))
        << "another address is not answered: " << page->edSet10->text().toStdString();
}

// The baud rate reaches the instrument as the one connection the run and the
// calibrations take: a text that is no rate of 16 bits is refused, not cut down to
// another rate.
TEST_F(ServicesTest, ABaudRateThatIsNoRateIsRefused)
{
    struct Case {
        const char* baud;
        bool ok;
    };
    // 75136 cut to 16 bits is 9600.
    const Case cases[] = {{"9600", true}, {"115200", false}, {"75136", false}, {"96OO", false}};
    // Making the list editable lets any text stand as the rate, including ones the list does not
    // offer.
    page->cbBaudRate->setEditable(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        page->cbBaudRate->setEditText(QString::fromLatin1(c.baud));
        // Each text is tried through both services, since both take the same connection.
        for (const bool initialize : {false, true}) {
            Run(initialize);
            const QString result = (initialize ? page->edSet11 : page->edSet10)->text();
            if (c.ok)
                EXPECT_EQ(result, "Ok");
            else
                EXPECT_TRUE(result.startsWith(QString::fromUtf8("Ошибка:") +
                                              QString::number(StatusBadArgument)))
                    << result.toStdString();
        }
    }
}

// During a slowed job the buttons and the start button are off, and a second
// press of either service starts nothing.
TEST_F(ServicesTest, SecondPressDuringASlowedJobStartsNothing)
{
    struct Case {
        const char* what;
        bool initialize;
        int serialReads;  // the initialisation reads every parameter, then the number
    };
    const Case cases[] = {{"connection test", false, 1}, {"initialisation", true, 2}};
    // The window is shown so the mouse clicks below reach real widgets.
    window->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the serial-number read answers late, so each service sends it once.
        simulator.SetLateDelay(700ms);
        simulator.SetFault(Fault::LateReply);
        simulator.SetFaultWhen([](std::span<const uint8_t> request) {
            return IsSerialNumberRead(request);
        });
        // Counting of serial-number reads starts at this press.
        simulator.ClearRequests();
        Press(c.initialize);
        // These pointers are compared after the second presses, to prove that no new thread
        // replaced the running one.
        const QThread* checkTie = page->CheckTieThread.get();
        const QThread* initialize = page->InitializeThread.get();

        // The claim is taken at the press itself, before the worker answers.
        EXPECT_EQ(state.instrument.ExchangeOn(), 1);
        EXPECT_FALSE(page->btnSetCheckTie->isEnabled());
        EXPECT_FALSE(page->btnSetInitialize->isEnabled());
        EXPECT_FALSE(page->gbConnection->isEnabled());
        EXPECT_FALSE(izmGo->isEnabled());
        // The service now waits for the late answer to its serial-number read.
        ASSERT_TRUE(WaitUntil([&] {
            const auto requests = simulator.Requests();
            return std::any_of(requests.begin(), requests.end(),
                               [](const auto& r) { return IsSerialNumberRead(r); });
        }));
        // Clicks on the disabled buttons are ignored by Qt, and the direct slot calls get past
        // that, so the page itself must also refuse to start.
        QTest::mouseClick(page->btnSetCheckTie, Qt::LeftButton);
        QTest::mouseClick(page->btnSetInitialize, Qt::LeftButton);
        page->btnSetCheckTieClick();
        page->btnSetInitializeClick();
        EXPECT_FALSE(page->StartInitialize());
        EXPECT_EQ(page->CheckTieThread.get(), checkTie);
        EXPECT_EQ(page->InitializeThread.get(), initialize);

        ASSERT_TRUE(WaitUntil([&] { return !page->ServicesRunning() && state.instrument.ExchangeOn() == 0; }));
        // Waiting for the delayed reply here keeps it from reaching the next case or the
        // destructor.
        ASSERT_TRUE(simulator.WaitForLateReplies(2000ms));
        int serialReads = 0;
        for (const auto& r : simulator.Requests())
            serialReads += IsSerialNumberRead(r);
        EXPECT_EQ(serialReads, c.serialReads);
        // A late reply only delays the service, so the result is still "Ok".
        EXPECT_EQ((c.initialize ? page->edSet11 : page->edSet10)->text(),
                  "Ok");
        EXPECT_TRUE(ControlsEnabled());
        // Both fault settings are cleared so the next case, and the destructor's wait, see a
        // simulator that answers promptly.
        simulator.SetFaultWhen({});
        simulator.SetFault(Fault::None);
    }
}

TEST_F(ServicesTest, ServiceRefusedWhileAnotherExchangeRuns)
{
    // The instrument is claimed for a run before the press, so neither service can claim it.
    const InstrumentClaim run = state.instrument.Claim(InstrumentOwner::Holder::Run);
    page->btnSetCheckTieClick();
    EXPECT_FALSE(page->StartInitialize());
    EXPECT_EQ(page->CheckTieThread, nullptr);
    EXPECT_EQ(page->InitializeThread, nullptr);
    EXPECT_TRUE(link.messages.isEmpty());
    // A refused service sends no status update, so the controls stay as they were.
    EXPECT_EQ(link.Count("UpdateStatus"), 0);
}

// Freeing the page while a service runs waits for it (its result still arrives).
TEST_F(ServicesTest, PageFreedDuringAServiceWaitsForIt)
{
    simulator.SetLateDelay(400ms);
    simulator.SetFault(Fault::LateReply);
    simulator.SetFaultWhen([](std::span<const uint8_t> r) { return IsSerialNumberRead(r); });
    // Only the serial-number read is late, so the initialisation is still running when the window
    // is freed.
    page->btnSetInitializeClick();
    ASSERT_TRUE(page->ServicesRunning());
    // Freeing the window destroys the page, which blocks until the initialisation ends. The checks
    // below therefore see its final state.
    window.reset();
    EXPECT_EQ(state.instrument.ExchangeOn(), 0);
    EXPECT_EQ(state.DeviceInitialized.load(), 1);
    EXPECT_EQ(link.messages.last(), QString::fromUtf8("Инициализация успешно завершена"));
    // The late reply must be delivered before the simulator is destroyed with the fixture.
    ASSERT_TRUE(simulator.WaitForLateReplies(3000ms));
}

}  // namespace
}  // namespace kord4::test
