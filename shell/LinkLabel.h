#pragma once
// The main window's link label: a label that a click, its access key or assistive technology's
// Press action opens. To assistive technology it is a link.

#include "shell/Pressable.h"

#include <QLabel>

class LinkLabel : public QLabel, public shell::Pressable {
    Q_OBJECT
    Q_PROPERTY(QString accessKey READ accessKey WRITE setAccessKey)

public:
    explicit LinkLabel(QWidget* parent = nullptr);

    QString accessKey() const override { return accessKey_.text(); }
    void setAccessKey(const QString& key);

    void press() override { emit Click(); }
    QAccessible::Role accessibleRole() const override { return QAccessible::Link; }

signals:
    // The left button pressed and released over the label, its access key, or Press.
    void Click();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool pressed_ = false;
    shell::AccessKey accessKey_;
};
