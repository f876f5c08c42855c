// The main window as the pages see it, for page tests: the test's state object and
// a record of the commands the page called back, in order. A test that needs a
// command to do something sets its hook.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "main_link.h"

namespace kord4::test {

class MainLinkStub : public MainLink {
public:
    explicit MainLinkStub(AppState& state) : state_(state) {}

    AppState& State() override { return state_; }
    void SetProjectModified() override { Called("SetProjectModified"); }
    void UpdateStatus() override { Called("UpdateStatus"); }
    void pmIzmClick(QObject* sender) override
    {
        Called("pmIzmClick");
        senders.push_back(sender);
        if (onPmIzmClick)
            onPmIzmClick(sender);
    }
    void ReferenceChoiceChanged(QObject* sender) override
    {
        Called("ReferenceChoiceChanged");
        senders.push_back(sender);
    }
    void OpenProject() override { Called("OpenProject"); }
    void UpdateAdcControls() override { Called("UpdateAdcControls"); }
    bool AdcMenuVisible() const override { return adcMenuVisible; }
    void SetAdcMenuVisible(bool visible) override
    {
        Called("SetAdcMenuVisible");
        adcMenuVisible = visible;
    }
    void ShowMessage(const QString& text) override
    {
        Called("ShowMessage");
        messages << text;
    }
    int ActivePage() const override { return activePage; }

    // How often a command was called since the last Reset.
    int Count(const std::string& name) const
    {
        return static_cast<int>(std::count(calls.begin(), calls.end(), name));
    }
    void Reset()
    {
        calls.clear();
        senders.clear();
        messages.clear();
    }

    std::vector<std::string> calls;
    std::vector<QObject*> senders;  // of pmIzmClick and ReferenceChoiceChanged
    std::function<void(QObject*)> onPmIzmClick;
    bool adcMenuVisible = false;
    QStringList messages;  // the message pane's texts, in order
    int activePage = 0;

private:
    void Called(const char* name) { calls.emplace_back(name); }
    AppState& state_;
};

}  // namespace kord4::test
