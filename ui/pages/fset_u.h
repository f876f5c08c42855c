// The settings page: the data of one verification stored in the project's section
// "Common", the connection to the instrument with its two services (connection
// test, initialisation with the serial number), the project file, the access level
// to the ADC settings and the saving of results.
#pragma once

#include <QString>
#include <QThread>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "instrument_owner.h"
#include "kord4.h"
#include "thread_izm.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;

namespace kord4 {

class IniFile;
class MainLink;
class TfrmSettings;

// The section of the project file this page writes.
inline constexpr const char* CommonSection = "Common";

// The connection test: sets the connection (taken from the page on the main thread
// when it starts) and reads the serial-number parameter as a probe. It owns no
// widget; its status reaches the page as a notice.
class ThreadCheckTie : public QThread {
    Q_OBJECT
public:
    ThreadCheckTie(TfrmSettings& page, DeviceHandle device, const DeviceConnection& connection);

protected:
    void run() override;

private:
    TfrmSettings& page_;
    DeviceHandle device_;
    DeviceConnection connection_;
};

// The initialisation: sets the connection, initialises the instrument and reads
// its serial number (parameter 17).
class ThreadInitialize : public QThread {
    Q_OBJECT
public:
    ThreadInitialize(TfrmSettings& page, DeviceHandle device, const DeviceConnection& connection);

protected:
    void run() override;

private:
    TfrmSettings& page_;
    DeviceHandle device_;
    DeviceConnection connection_;
};

class TfrmSettings : public QWidget {
    Q_OBJECT
public:
    TfrmSettings(MainLink& link, QWidget* parentPanel);
    // Waits for a service still running.
    ~TfrmSettings() override;

    // Section "Common" of a project file, written into the project writer's open
    // file, or read from the reader's; the start reads the settings file's own
    // "Common" by its name.
    void SaveToFile(IniFile& ini);
    bool LoadFromFile(const QString& fileName);
    bool LoadFromFile(const IniFile& ini);

    bool FillPortLists();
    void ShowAccessLevel();
    // The clock and the date, at the main window's clock tick.
    void ShowClock();
    void ResetToDefaults();
    // The connection group, and the connection test's and initialisation's
    // buttons, each as the main window's gate answers for it.
    void SetConnectionEnabled(bool enabled);
    void SetServicesEnabled(bool enabled);
    // 1 off, 2 every N minutes, 3 after every pass.
    void SetAutoSaveMode(int mode);

    // Starts the initialisation as its button does (also at start-up); false when a
    // service or a run already uses the instrument.
    bool StartInitialize();
    // True while either service thread has not ended.
    bool ServicesRunning() const;
    // Waits until both service threads have ended (the closing main window calls it
    // before freeing what they use).
    void WaitForServices();

    // ---- handlers ----
    void Change();
    void btnSetCheckTieClick();
    void btnSetInitializeClick();
    void edSet12ButtonClick();
    void edSet13ButtonClick();
    void edSet141ButtonClick();
    void ChBxRezSaveClick(QCheckBox* sender);
    void btnInfoClick();

    // ---- controls ----
    QLabel* csSetTime = nullptr;
    QLabel* csSetDate = nullptr;
    QLineEdit* edSet01 = nullptr;
    QLineEdit* edSet02 = nullptr;
    QLineEdit* edSet03 = nullptr;
    QLineEdit* edSet04 = nullptr;
    QComboBox* cbPressure = nullptr;
    QLineEdit* edSet05 = nullptr;
    QLineEdit* edSet07 = nullptr;
    QLineEdit* edSet09 = nullptr;
    QToolButton* btnInfo = nullptr;
    QDoubleSpinBox* edSet16 = nullptr;
    QDoubleSpinBox* edSet17 = nullptr;
    QDoubleSpinBox* edSet18 = nullptr;
    QGroupBox* gbConnection = nullptr;
    QComboBox* cbCOM = nullptr;
    QLabel* lblBaudRate = nullptr;
    QComboBox* cbBaudRate = nullptr;
    QLabel* lblAddr = nullptr;
    QSpinBox* seAddr = nullptr;
    QLabel* lblTempCorrect = nullptr;
    QSpinBox* seTempCorrect = nullptr;
    QLabel* lblTempCorrectUnit = nullptr;
    QLineEdit* edSet15 = nullptr;
    QPushButton* btnSetCheckTie = nullptr;
    QLineEdit* edSet10 = nullptr;
    QPushButton* btnSetInitialize = nullptr;
    QLineEdit* edSet11 = nullptr;
    QLineEdit* edSet12 = nullptr;
    QToolButton* edSet12Button = nullptr;
    QLineEdit* edSet13 = nullptr;
    QToolButton* edSet13Button = nullptr;
    QLineEdit* edSet14 = nullptr;
    QToolButton* edSet14Button = nullptr;
    QCheckBox* ChBxRezSave1 = nullptr;
    QSpinBox* seRezSave = nullptr;
    QCheckBox* ChBxRezSave2 = nullptr;

    // The last service thread of each kind (nil before the first).
    std::unique_ptr<ThreadCheckTie> CheckTieThread;
    std::unique_ptr<ThreadInitialize> InitializeThread;

private:
    friend class ThreadCheckTie;
    friend class ThreadInitialize;

    void BuildControls();
    // The start of either service on the main thread: it claims the instrument;
    // false when the instrument is in use or a service thread has not yet ended.
    bool BeginService(DeviceConnection& connection);
    void EndService();
    // The services' results, on the main thread.
    void CheckTieDone(int32_t status);
    void InitializeDone(int32_t status, long double serialNumber);

    MainLink& link_;
    // The running service's hold on the instrument, released at its end (or with
    // the page).
    InstrumentClaim service_;
    bool settingMode_ = false;
};

}  // namespace kord4
