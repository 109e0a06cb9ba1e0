#ifndef PROXYSETTINGS_H
#define PROXYSETTINGS_H

#include "ui_proxysettings.h"

#include <QWidget>

namespace CVMainWindow {

// The preferences page of the SOCKS5 proxy through which systems marked for it are reached:
// "Proxy/Host" and "Proxy/Port" of the program's own settings. An empty host means no proxy.
class ProxySettings : public QWidget, public Ui::ProxySettings
{
    Q_OBJECT

public:
    explicit ProxySettings(QWidget *parent = nullptr);

    void loadSettings();
    void saveSettings();

protected:
    void changeEvent(QEvent *event) override;
};

} // namespace CVMainWindow

#endif
