// Drives windows the way a user does, for GUI tests, through the same toolkit the pages use.
//
// While a TestDriver lives it is the message box, file dialog and shell service, and a ManualClock is
// the clock: timers fire only when advance() is called. Every message box, file dialog and modal
// dialog must be scripted before it comes up; an unscripted one fails the test (and is answered with
// Cancel, or No for yes/no questions, so the test goes on).
// User actions return false, without doing anything, when the control is missing, disabled or hidden.
// When the driver goes, it destroys every window still open and puts the standard services back.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/toolkit/command.h"
#include "ui/toolkit/filedialog.h"
#include "ui/toolkit/image.h"
#include "ui/toolkit/manualclock.h"
#include "ui/toolkit/messagebox.h"
#include "ui/toolkit/shell.h"
#include "ui/toolkit/treeview.h"

namespace toolkit {

class Control;
class Dialog;
class Window;

class TestDriver final : public MessageBoxService, public FileDialogService, public ShellService {
  public:
    TestDriver();
    ~TestDriver() override;
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;

    // Windows that exist, by title or by template id; null when none.
    static Window* findWindow(const std::string& title);
    static Window* findWindow(int templateId);
    // The control, or null after failing the test.
    Control* control(Window& window, int id);

    bool click(Window& window, int id);
    bool type(Window& window, int id, const std::string& text);  // replaces the text, key by key
    bool leave(Window& window, int id);                          // the field loses the focus
    bool chooseComboItem(Window& window, int id, int index);
    bool moveSlider(Window& window, int id, int position);
    bool clickListRow(Window& window, int id, int row, int column = 0);
    bool clickListHeader(Window& window, int id, int column);
    bool selectTreeItem(Window& window, int id, TreeView::Item item);
    bool clickTab(Window& window, int id, int index);
    // Mouse events in the window's client pixels, delivered where Qt would (the control under the
    // point, or the window itself).
    void mouse(Window& window, MouseEvent::Kind kind, int x, int y,
               MouseEvent::Button button = MouseEvent::Button::Left);
    void clickAt(Window& window, int x, int y);

    ManualClock& clock() { return clock_; }
    void advance(int ms);  // the clock, then the posted messages
    void drain();          // posted messages and deferred deletions

    // Modal dialogs: each script runs once in the next modal run, inside its loop; it must end the dialog
    // (the driver ends it with Cancel when the script does not).
    void scriptModal(std::function<void(Dialog&)> script);
    // Message boxes: answers in order; expectedText, when not empty, must be part of the question.
    void answer(Answer answer, const std::string& expectedText = {});
    const std::vector<Question>& questions() const { return questions_; }
    // File dialogs: the next one returns this path (nothing: the user cancels).
    void answerFile(std::optional<std::string> path);
    const std::vector<FileRequest>& fileRequests() const { return fileRequests_; }

    const std::vector<std::string>& openedUrls() const { return urls_; }
    const std::vector<std::string>& openedHelp() const { return help_; }
    int deviceToolOpened() const { return deviceTool_; }

    // The window as it is drawn now.
    Image render(Window& window);
    bool savePng(Window& window, const std::string& path);

    Answer ask(QWidget* owner, const Question& question) override;
    std::optional<std::string> openFile(QWidget* owner, const FileRequest& request) override;
    std::optional<std::string> saveFile(QWidget* owner, const FileRequest& request) override;
    bool openUrl(const std::string& url) override;
    bool openHelp(const std::string& path) override;
    bool openDeviceTool() override;

  private:
    Control* usable(Window& window, int id);
    std::optional<std::string> file(const FileRequest& request);

    struct Reply {
        Answer answer;
        std::string expectedText;
    };
    ManualClock clock_;
    std::deque<std::function<void(Dialog&)>> modalScripts_;
    std::deque<Reply> replies_;
    std::deque<std::optional<std::string>> files_;
    std::vector<Question> questions_;
    std::vector<FileRequest> fileRequests_;
    std::vector<std::string> urls_;
    std::vector<std::string> help_;
    int deviceTool_ = 0;
    bool leftHeld_ = false;
};

}  // namespace toolkit
