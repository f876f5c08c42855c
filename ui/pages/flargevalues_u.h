// A channel's big-digit window: one number of the channel's row of the measurement
// table (value, deviation or drift), large enough to read across the laboratory.
// Made without owner and given to its channel, which frees it; closing only hides it.
#pragma once

#include <QWidget>
#include <cstdint>

#include "forms.h"

class QLabel;

namespace kord4 {

class AppState;

class TfrmLargeValues : public QWidget, public LargeValueWindow {
    Q_OBJECT
public:
    explicit TfrmLargeValues(QWidget* parent = nullptr);

    // What the channel, the measurement page and the run use.
    bool IsShown() const override { return shown; }
    int DisplayMode() const override { return displayMode; }
    void SetValueText(const QString& text) override;
    QString ValueText() const override;
    void SetTitle(const QString& text) override;
    QString Title() const override;
    void SetDisplayMode(int mode) override;
    void ShowWindow() override;

    void FormCreate();
    void FormShow();
    void FormClose();

    QLabel* Panel1 = nullptr;  // title
    QLabel* Panel2 = nullptr;  // value
    QLabel* Panel3 = nullptr;  // empty bottom strip

    bool shown = false;
    // 0 the value (column 5), 1 the deviation (column 6), 2 the drift (column 8).
    uint8_t displayMode = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

// Gives every channel a window of its own (the start-up does so when the settings
// ask for the additional functions); a channel that has one keeps it.
void GiveLargeValueWindows(AppState& state);

}  // namespace kord4
