// What the benchmark programs share: a main window that answers nothing, and main()'s
// work — a headless Qt application with "." as decimal separator (the offscreen
// platform unless one is chosen), then the benchmarks named on the command line.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLocale>
#include <clocale>
#include <cstdlib>
#include <functional>

#include "main_link.h"

namespace kord4::bench {

// The main window as a page sees it, with every command a no-op.
class SilentLink : public MainLink {
public:
    explicit SilentLink(AppState& s) : s_(s) {}
    AppState& State() override { return s_; }
    void SetProjectModified() override {}
    void UpdateStatus() override {}
    void pmIzmClick(QObject*) override {}
    void ReferenceChoiceChanged(QObject*) override {}
    void OpenProject() override {}
    void UpdateAdcControls() override {}
    bool AdcMenuVisible() const override { return false; }
    void SetAdcMenuVisible(bool) override {}
    void ShowMessage(const QString&) override {}
    int ActivePage() const override { return 0; }

private:
    AppState& s_;
};

// Runs the benchmarks under an application of type App; atEnd runs after them, while
// the application still exists (for what a benchmark kept between its runs).
template <class App = QApplication>
int RunBenchmarks(int argc, char** argv, const std::function<void()>& atEnd = {})
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    App app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (atEnd)
        atEnd();
    return 0;
}

}  // namespace kord4::bench
