// The splash form shown while the program starts: the product caption and a bar
// that the start-up moves on as it builds the main window and its dialogs.
#pragma once

#include <QWidget>

class QProgressBar;

namespace kord4 {

class TfrmStart : public QWidget {
    Q_OBJECT

public:
    explicit TfrmStart(QWidget* parent = nullptr);

    // The bar at that percentage, painted at once (the start-up gives the event
    // loop no turn until it is done).
    void SetProgress(int percent);

    QProgressBar* PB = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kord4
