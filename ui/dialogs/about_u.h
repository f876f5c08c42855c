// The about box.
#pragma once

#include <QDialog>

class QPushButton;

namespace kord4 {

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    void OkBtnClick();

    QPushButton* OkBtn = nullptr;
};

}  // namespace kord4
