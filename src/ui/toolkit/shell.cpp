#include "ui/toolkit/shell.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

namespace toolkit {

namespace {
constexpr const char* kDeviceViewers[] = {"hardinfo2", "hardinfo", "kinfocenter", "lshw-gtk"};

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

    // Linux has no one device manager: the first of the desktop device viewers that is installed is
    // started. False when none is (the caller says where to look instead) or it does not start.
    bool openDeviceTool() override {
        for (const char* name : kDeviceViewers) {
            const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
            if (!program.isEmpty() && QProcess::startDetached(program, {})) return true;
        }
        return false;
    }
};
}  // namespace

ShellService& ShellService::standard() {
    static DesktopShell service;
    return service;
}

}  // namespace toolkit
