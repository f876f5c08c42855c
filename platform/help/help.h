// The program's help: HTML topics shipped beside the executable (help/<topic>.html),
// shown in one window, opened at a named topic. "index" is the contents.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace kord4 {

class HelpWindow : public QWidget {
    Q_OBJECT

public:
    // folder holds the topic files.
    explicit HelpWindow(const QString& folder, QWidget* parent = nullptr);

    // Shows the window at the topic; false (and the window unchanged) when the topic
    // has no file.
    bool ShowTopic(const QString& topic);
    QString CurrentTopic() const { return topic_; }
    QString TopicPath(const QString& topic) const;
    QTextBrowser* browser() const { return browser_; }

private:
    QString folder_;
    QString topic_;
    QTextBrowser* browser_;
};

}  // namespace kord4
