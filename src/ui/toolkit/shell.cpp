#include "ui/toolkit/shell.h"

#include <QDesktopServices>
#include <QProcess>
#include <QString>
#include <QUrl>

namespace toolkit {

namespace {
class DesktopShell final : public ShellService {
  public:
    bool openUrl(const std::string& url) override {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    }

    bool openHelp(const std::string& path) override {
        const QString text = QString::fromStdString(path);
        const QUrl url = text.contains(QStringLiteral("://")) ? QUrl(text) : QUrl::fromLocalFile(text);
        return QDesktopServices::openUrl(url);
    }

    // Linux has no single device manager; the nearest common tool lists the buses' devices in a terminal
    // emulator when one is there. Failing to start it is reported, never fatal.
    bool openDeviceTool() override {
        return QProcess::startDetached(QStringLiteral("x-terminal-emulator"),
                                       {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                        QStringLiteral("ls -l /sys/bus/firewire/devices; read x")});
    }
};
}  // namespace

ShellService& ShellService::standard() {
    static DesktopShell service;
    return service;
}

}  // namespace toolkit
