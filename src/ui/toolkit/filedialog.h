// Open and save file dialogs, behind a service that tests answer.
#pragma once

#include <optional>
#include <string>
#include <utility>

class QWidget;

namespace toolkit {

struct FileRequest {
    FileRequest() = default;
    FileRequest(std::string title, std::string defaultExtension = {}, std::string defaultName = {},
                std::string filter = {}, bool confirmOverwrite = true)
        : title(std::move(title)),
          defaultExtension(std::move(defaultExtension)),
          defaultName(std::move(defaultName)),
          filter(std::move(filter)),
          confirmOverwrite(confirmOverwrite) {}

    std::string title;
    std::string defaultExtension;  // without the dot; added to a typed name that has none
    std::string defaultName;
    // Classic filter form: "CSV (Comma delimited)(*.csv)|*.csv|All Files (*.*)|*.*||"
    std::string filter;
    bool confirmOverwrite = true;  // save only
};

class FileDialogService {
  public:
    virtual ~FileDialogService() = default;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<std::string> openFile(QWidget* owner, const FileRequest& request) = 0;
    virtual std::optional<std::string> saveFile(QWidget* owner, const FileRequest& request) = 0;

    // The classic filter turned into Qt's form ("CSV (Comma delimited)(*.csv) (*.csv);;All Files...").
    static std::string qtFilter(const std::string& classicFilter);
    static FileDialogService& standard();  // QFileDialog
};

}  // namespace toolkit
