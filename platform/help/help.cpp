#include "help.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace kord4 {

HelpWindow::HelpWindow(const QString& folder, QWidget* parent)
    : QWidget(parent, Qt::Window), folder_(folder), browser_(new QTextBrowser(this))
{
    setWindowTitle(QString::fromUtf8("Помощь"));
    resize(640, 480);
    browser_->setSearchPaths({folder_});
    browser_->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    // Links between topics stay inside the window; the topic name follows the page.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        topic_ = QFileInfo(url.path()).completeBaseName();
    });
}

QString HelpWindow::TopicPath(const QString& topic) const
{
    return folder_ + "/" + topic + ".html";
}

bool HelpWindow::ShowTopic(const QString& topic)
{
    // A topic is a plain name, never a path: nothing outside the topics folder opens.
    static const QRegularExpression plainName("^[A-Za-z0-9_-]+$");
    if (!plainName.match(topic).hasMatch() || !QFileInfo(TopicPath(topic)).isFile())
        return false;
    browser_->setSource(QUrl::fromLocalFile(TopicPath(topic)));
    topic_ = topic;
    show();
    raise();
    activateWindow();
    return true;
}

}  // namespace kord4
