// The graph view fed by a short measurement run against the instrument simulator on
// a pseudo-terminal: the run clears the series at its start and its readings reach
// the shown channels' charts.
#include <gtest/gtest.h>

#include <QToolButton>
#include <array>
#include <cmath>

#include "fgrafik_u.h"
#include "main_link_stub.h"
#include "run_fixture.h"

namespace kord4::test {
namespace {

// A Pt100 at t °C and the sums the simulator answers for it: R = 150 Ω × V0 / V1.
long double Pt100(long double t) { return 100 * (1 + 3.9083e-3L * t - 5.775e-7L * t * t); }
std::vector<int32_t> ResistanceSums(long double ohms)
{
    return {static_cast<int32_t>(std::llround(ohms * 100000)), 15000000, 0, 0, 0, 0};
}

TEST(GraphRun, ARunClearsTheSeriesAndFeedsTheShownChannels)
{
    RunStandIns m;
    MainLinkStub link(m.State());
    QWidget panel;
    panel.resize(780, 420);
    TfrmGrafik page(link, &panel);
    panel.show();

    m.SetSensor(1, "сопрот.4xW", QStringLiteral("ТС-1"), "1001", "Pt100");
    m.SetSums(0, ResistanceSums(Pt100(25)));
    m.SetSensor(3, "сопрот.4xW", QStringLiteral("ТС-3"), "1003", "Pt100");
    m.SetSums(2, ResistanceSums(Pt100(30)));
    page.SetChannelVisible(true, 0);
    // What an earlier run left, and an operator's time range.
    for (int i = 0; i < 5; ++i)
        page.AddReading(0, 100 + i, 500, 500, 500, 500);
    page.cbTime->setCurrentIndex(4);
    page.cbTimeChange();
    ASSERT_FALSE(page.AutoX->isChecked());

    // The page holds the run's hooks; the test looks on through them.
    AppState& state = m.State();
    const auto pageClear = state.ClearSeries;
    const auto pageFeed = state.AddGraphPoints;
    int clears = 0;
    bool clearedFirst = false;
    std::array<int, ChanCount + 1> readings{};
    state.ClearSeries = [&] {
        ++clears;
        pageClear();
    };
    state.AddGraphPoints = [&](int channel, double minutes, long double value, long double temperature,
                               long double deviation, long double drift) {
        if (channel == 1 && readings[1] == 0)
            clearedFirst = clears == 1 && m.Channel(1).series[0].Empty();
        pageFeed(channel, minutes, value, temperature, deviation, drift);
        ++readings[static_cast<size_t>(channel)];
        if (readings[1] >= 4 && readings[3] >= 4)
            state.IzmThread->StopFlag = 1;
    };
    ThreadIzm& run = m.Start();
    const bool ended = m.WaitForEnd(run);
    ASSERT_TRUE(ended) << m.events.join(' ').toStdString();

    EXPECT_TRUE(clearedFirst) << "the run's first reading found the series empty";
    EXPECT_TRUE(page.AutoX->isChecked());
    EXPECT_TRUE(page.AutoY->isChecked());
    EXPECT_EQ(page.cbTime->currentIndex(), 0);
    for (int n : {1, 3}) {
        SCOPED_TRACE(n);
        const SeriesStore& values = m.Channel(n).series[0];
        ASSERT_EQ(values.Count(), static_cast<size_t>(readings[static_cast<size_t>(n)]));
        EXPECT_GE(values.MinX(), 0);
        EXPECT_LT(values.MaxX(), 60) << "minutes since the run started";
        EXPECT_NEAR(values.MinY(), static_cast<double>(Pt100(n == 1 ? 25 : 30)), 1e-3);
        EXPECT_NEAR(m.Channel(n).series[1].MaxY(), n == 1 ? 25 : 30, 1e-3);  // temperature
    }
    // The shown channel is drawn, at the chart's next redraw; the hidden one only kept.
    EXPECT_TRUE(WaitUntil([&] { return page.DrawnPoints(0, 0).size() == readings[1]; }));
    const QList<QPointF> shown = page.DrawnPoints(0, 0);
    EXPECT_EQ(shown.size(), readings[1]);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first().y(), m.Channel(1).series[0][0].y);
    EXPECT_EQ(page.DrawnPoints(0, 2).size(), 0);
    // The steady reading lies across the middle of the automatic axis.
    const TfrmGrafik::Axis axis = page.ValueAxis(0);
    EXPECT_NEAR((axis.min + axis.max) / 2, static_cast<double>(Pt100(25)), 1e-3);
    EXPECT_LT(axis.min, m.Channel(1).series[0].MinY());
    EXPECT_GT(axis.max, m.Channel(1).series[0].MaxY());
    // Showing channel 3 after the run draws what it kept.
    page.SetChannelVisible(true, 2);
    EXPECT_TRUE(WaitUntil([&] { return page.DrawnPoints(0, 2).size() == readings[3]; }));
}

}  // namespace
}  // namespace kord4::test
