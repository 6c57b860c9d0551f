#pragma once
// The main window: the Encoder and Decoder buttons, the title banner, and the link label that
// opens the maker's home page.

#include "dialogs/DialogMode.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class Brindlemox;
}

class Brindlemox : public QWidget {
    Q_OBJECT

public:
    explicit Brindlemox(QWidget* parent = nullptr);
    ~Brindlemox() override;

    // The maker's home page, and how the link label shows it: the address without its scheme
    // and closing slash, in capitals.
    static QString makerAddress();
    static QString makerAddressCaption(const QString& address);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Event handlers, named after the control and the event.
    void ub1_GotFocus();
    void ub2_GotFocus();
    void ub1_Click(bool gotFocus);
    void ub2_Click(bool gotFocus);
    void Label1_Click();

    void showDialog(dialogs::DialogMode mode);

    std::unique_ptr<Ui::Brindlemox> ui;
    QPointer<QWidget> openDialog_;   // the Encode or Decode dialog while it is up
    bool closeWhenDialogCloses_ = false;
};
