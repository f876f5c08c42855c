// What the pages and dialogs use of the main window: its state object and the
// commands they call back. The main window implements it; page tests implement it
// with real widgets and record the calls.
#pragma once

class QObject;
class QString;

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
    // What a choice in the reference or calibrator chooser (cbIzm1, cbIzm2) brings
    // about: the reference controls shown, a run told, the project marked. The
    // choosers' handler runs it for the operator once the gate allows the choice;
    // the measurement page runs it after rebuilding the choosers.
    virtual void ReferenceChoiceChanged(QObject* chooser) = 0;
    // File > Open, as if its tool-bar button were pressed.
    virtual void OpenProject() = 0;
    // Shows or hides the ADC-related controls with the ADC menu.
    virtual void UpdateAdcControls() = 0;
    // True while the ADC menu is visible (an access word was given).
    virtual bool AdcMenuVisible() const = 0;
    // Shows or hides the ADC menu (the access dialog's words); UpdateAdcControls
    // then brings the other pages' ADC controls in line.
    virtual void SetAdcMenuVisible(bool visible) = 0;
    // The message pane of the status bar: the last progress or outcome text.
    virtual void ShowMessage(const QString& text) = 0;
    // The index of the main window's active page (stored with the project).
    virtual int ActivePage() const = 0;
    // The instrument's owner (ExchangeOn, a run on), DeviceInitialized and
    // AccessLevel live in State().
};

}  // namespace kord4
