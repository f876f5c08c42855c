// The main window as the pages see it, for page tests until the real one exists:
// it keeps the project state the way the main window does and records every call.
#pragma once

#include <QObject>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "app_state.h"
#include "main_link.h"

namespace kord4::test {

class MainLinkStub : public MainLink {
public:
    explicit MainLinkStub(AppState& state) : state_(state) {}

    AppState& State() override { return state_; }

    // As the main window does: a project not yet modified becomes modified.
    void SetProjectModified() override
    {
        ++modifiedCalls;
        if (state_.PrjState != 0) {
            state_.PrjState = 0;
            UpdateStatus();
        }
    }
    void UpdateStatus() override
    {
        ++statusCalls;
        exchangeSeen.push_back(state_.ExchangeOn.load());
        if (onUpdateStatus)
            onUpdateStatus();
    }
    void pmIzmClick(QObject* sender) override { pmIzmSenders.push_back(sender); }
    void cbIzmChange(QObject* sender) override { cbIzmSenders.push_back(sender); }
    void OpenProject() override { ++openProjectCalls; }
    void UpdateAdcControls() override { ++adcControlsCalls; }
    bool AdcMenuVisible() const override { return adcMenuVisible; }
    void SetAdcMenuVisible(bool visible) override { adcMenuVisible = visible; }
    void ShowMessage(const QString& text) override { messages << text; }
    void SetIzmGoEnabled(bool enabled) override
    {
        izmGoEnabled.push_back(enabled);
        if (state_.izm.btnIzmGo != nullptr)
            state_.izm.btnIzmGo->setEnabled(enabled);
    }
    int ActivePage() const override { return activePage; }

    // What the main window's UpdateStatus does to the pages (they register here).
    std::function<void()> onUpdateStatus;

    int modifiedCalls = 0;
    int statusCalls = 0;
    std::vector<uint8_t> exchangeSeen;  // ExchangeOn at every UpdateStatus
    std::vector<QObject*> pmIzmSenders;
    std::vector<QObject*> cbIzmSenders;
    int openProjectCalls = 0;
    int adcControlsCalls = 0;
    bool adcMenuVisible = false;
    QStringList messages;
    std::vector<bool> izmGoEnabled;
    int activePage = 0;

private:
    AppState& state_;
};

}  // namespace kord4::test
