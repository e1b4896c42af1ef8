// Message boxes, behind a service that tests answer. Answers keep the classic numbers (1 OK, 2 Cancel,
// 6 Yes, 7 No...) since pages compare them and hosts may see them.
#pragma once

#include <string>
#include <utility>

class QWidget;

namespace toolkit {

enum class Answer { None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Icon { None, Information, Warning, Error, Question };

struct Question {
    Question() = default;
    Question(std::string text, std::string title = {}, Buttons buttons = Buttons::Ok, Icon icon = Icon::None)
        : text(std::move(text)), title(std::move(title)), buttons(buttons), icon(icon) {}

    std::string text;
    std::string title;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
};

class MessageBoxService {
  public:
    virtual ~MessageBoxService() = default;
    // owner may be null (a box without owner).
    virtual Answer ask(QWidget* owner, const Question& question) = 0;

    static MessageBoxService& standard();  // QMessageBox
};

}  // namespace toolkit
