#pragma once
// The start-up screen: what the product does and which version it is, the way on to the main
// window (OK), and the system-information viewer (System Info...).

#include "shell/SystemInfoLookup.h"
#include "toolkit/TestHook.h"

#include <QDialog>

#include <memory>

namespace Ui {
class frmAbout;
}

class frmAbout : public QDialog {
    Q_OBJECT

public:
    // Loads the window: its definition, then Form_Load.
    explicit frmAbout(QWidget* parent = nullptr);
    ~frmAbout() override;

    // Finds the system-information viewer through the registry and starts it, or tells the user
    // "System Information Is Unavailable At This Time".
    void StartSysInfo();

    // How System Info reaches the registry, the file system and the program starter: the real
    // system, or what the test hook gives while it is set.
    static shell::SystemInfoServices systemServices();
    static toolkit::TestHook<shell::SystemInfoServices()>& systemServicesTestHook();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Event handlers, named after the control and the event.
    void Form_Load();
    void cmdOK_Click();
    void cmdSysInfo_Click();

    void fitToScreen();
    void markFocusOnPictures();

    std::unique_ptr<Ui::frmAbout> ui;
};
