/*
 * Answers a file request with a modal QFileDialog built on the stack for that one call. Both
 * methods turn the classic filter into Qt's form, set up the dialog, run it and hand back the
 * first chosen path, or nothing on cancel. No state is kept between calls, so one shared service
 * is enough.
 */
#include "ui/toolkit/filedialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace toolkit {

std::string FileDialogService::qtFilter(const std::string& classicFilter) {
    // Skipping empty parts drops the closing "||": "Data|*.csv;*.txt||" gives two parts and ends
    // as "Data (*.csv *.txt)".
    const QStringList parts = QString::fromStdString(classicFilter).split('|', Qt::SkipEmptyParts);
    QStringList filters;
    // Parts go in pairs of name and patterns; a last name without patterns is left out.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return filters.join(QStringLiteral(";;")).toStdString();
}

namespace {
class QtFileDialog final : public FileDialogService {
  public:
    std::optional<std::string> openFile(QWidget* owner, const FileRequest& r) override {
        QFileDialog dialog(owner, QString::fromStdString(r.title), QString(),
                           QString::fromStdString(qtFilter(r.filter)));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QString::fromStdString(r.defaultExtension));
        if (!r.defaultName.empty()) dialog.selectFile(QString::fromStdString(r.defaultName));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().first().toStdString();
    }

    std::optional<std::string> saveFile(QWidget* owner, const FileRequest& r) override {
        QFileDialog dialog(owner, QString::fromStdString(r.title), QString(),
                           QString::fromStdString(qtFilter(r.filter)));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QString::fromStdString(r.defaultExtension));
        // Qt asks before overwriting by default, so only a refusal has to be set.
        if (!r.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (!r.defaultName.empty()) dialog.selectFile(QString::fromStdString(r.defaultName));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().first().toStdString();
    }
};
}  // namespace

FileDialogService& FileDialogService::standard() {
    // Made on the first call and kept until the program ends.
    static QtFileDialog service;
    return service;
}

}  // namespace toolkit
