// What the pages and dialogs use of the main window: its state object and the
// commands they call back. The main window implements it; page tests implement it
// with real widgets and record the calls.
#pragma once

class QObject;

namespace kord4 {

class AppState;

class MainLink {
public:
    virtual ~MainLink() = default;

    virtual AppState& State() = 0;

    // The project's data changed (marks a saved project modified).
    virtual void SetProjectModified() = 0;
    // Commands and status bar follow PrjState and ExchangeOn.
    virtual void UpdateStatus() = 0;
    // The point commands; the channel table calls it with its grid as sender when a
    // block change of cells must delete the recorded points.
    virtual void pmIzmClick(QObject* sender) = 0;
    // The reference and calibrator choosers' handler (cbIzm1, cbIzm2).
    virtual void cbIzmChange(QObject* sender) = 0;
    // File > Open, as if its tool-bar button were pressed.
    virtual void OpenProject() = 0;
    // Shows or hides the ADC-related controls with the ADC menu.
    virtual void UpdateAdcControls() = 0;
    // True while the ADC menu is visible (an access word was given).
    virtual bool AdcMenuVisible() const = 0;
};

}  // namespace kord4
