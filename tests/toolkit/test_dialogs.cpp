// Modal dialogs, message boxes and file dialogs, scripted through the test driver.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "testdialogs.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/dataexchange.h"
#include "ui/toolkit/dialog.h"
#include "ui/toolkit/services.h"
#include "ui/toolkit/testdriver.h"

using namespace toolkit;
namespace td = testdialogs;

// Exercises the modal services without a user: a TestDriver is given scripts and answers first,
// then the code under test asks for a dialog, a message box or a file, and the driver replies from
// what it was given. The order matters, because runModal() and ask() return only once they have a
// result. Requests that nobody scripted must be reported as test failures and still return, which
// the tests check by expecting the failure itself.
class NameDialog : public Dialog {
  public:
    using Dialog::Dialog;
    std::string name = "camera";
    bool initialised = false;

  protected:
    bool onInitDialog() override {
        initialised = true;
        // Copies the members into the controls, which is why the script finds "camera" in the
        // field before it types.
        updateData(false);
        return true;
    }
    // One binding serves both directions: name fills the field at the start, and the field is
    // written back to name on OK.
    void doDataExchange(DataExchange& dx) override { dx.text(td::Value, name); }
};

TEST(ModalDialogs, AScriptFillsTheFieldsAndOkEndsWithOneAndSavesThem) {
    TestDriver driver;
    NameDialog dialog{td::kAllKinds};
    // The script runs while runModal() is waiting below, so its expectations are checked with the
    // dialog up and its controls alive.
    driver.scriptModal([&](Dialog& d) {
        EXPECT_TRUE(d.isModal());
        EXPECT_EQ(d.item(td::Value)->text(), "camera");
        EXPECT_TRUE(driver.type(d, td::Value, "Orna 1394"));
        EXPECT_TRUE(driver.click(d, Dialog::kOk));
    });
    EXPECT_EQ(dialog.runModal(), Dialog::kOk);
    EXPECT_TRUE(dialog.initialised);
    EXPECT_EQ(dialog.name, "Orna 1394");
    EXPECT_FALSE(dialog.exists());
}

// Cancel has to discard text already typed, so name stays "camera". The same object is then run a
// second time with a fresh script, which shows that a dialog can be reused and that end(7) becomes
// the result unchanged.
TEST(ModalDialogs, CancelKeepsTheMembersAndEndCanGiveAnyCode) {
    TestDriver driver;
    NameDialog dialog{td::kAllKinds};
    driver.scriptModal([&](Dialog& d) {
        driver.type(d, td::Value, "other");
        driver.click(d, Dialog::kCancel);
    });
    EXPECT_EQ(dialog.runModal(), Dialog::kCancel);
    EXPECT_EQ(dialog.name, "camera");
    driver.scriptModal([](Dialog& d) { d.end(7); });
    EXPECT_EQ(dialog.runModal(), 7);
}

// EXPECT_NONFATAL_FAILURE passes only if the statement raises exactly one non-fatal failure
// containing the given text. The code starts at 0, so the later check shows that runModal() did
// return and gave the cancel result.
TEST(ModalDialogs, ADialogThatComesUpUnscriptedFailsTheTest) {
    TestDriver driver;
    NameDialog dialog{td::kAllKinds};
    int code = 0;
    EXPECT_NONFATAL_FAILURE(code = dialog.runModal(), "without a script");
    EXPECT_EQ(code, Dialog::kCancel);
}

TEST(MessageBoxes, TheScriptedAnswerComesBackAndTheQuestionIsKept) {
    TestDriver driver;
    // The second argument is a fragment that the question's text must contain; the answer is given
    // only as a reply to that question.
    driver.answer(Answer::No, "default memory channel");
    const Question q{
        "Warning: Writing to the default memory channel will cause the camera to switch back to using "
        "the factory defaults. Do you wish to continue?",
        "", Buttons::YesNo, Icon::Information};
    EXPECT_EQ(Services::messageBox().ask(nullptr, q), Answer::No);
    ASSERT_EQ(driver.questions().size(), 1u);
    EXPECT_EQ(driver.questions()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(driver.questions()[0].icon, Icon::Information);
    // Pins the numeric values, so reordering the enumerators breaks this test.
    EXPECT_EQ(static_cast<int>(Answer::Yes), 6);
    EXPECT_EQ(static_cast<int>(Answer::No), 7);
}

TEST(MessageBoxes, AnUnscriptedQuestionFailsTheTestAndIsRefused) {
    TestDriver driver;
    // Starts as None, so the No checked below can only have come from ask().
    Answer a = Answer::None;
    EXPECT_NONFATAL_FAILURE(
        a = Services::messageBox().ask(nullptr, {"Couldn't load the topology!\n", "", Buttons::YesNo}),
        "unscripted message box");
    EXPECT_EQ(a, Answer::No);
}

TEST(MessageBoxes, AnAnswerForAnotherQuestionFailsTheTest) {
    TestDriver driver;
    driver.answer(Answer::Ok, "Bus Error");
    EXPECT_NONFATAL_FAILURE(
        Services::messageBox().ask(nullptr, {"Write failed because of an invalid entry."}), "lacks");
}

// Save and open requests draw on the same queue of answers in order: the save takes the path, the
// open takes nullopt, which stands for a cancelled dialog, and the third request finds the queue
// empty.
TEST(FileDialogs, ScriptedPathsOrCancelAndUnscriptedFails) {
    TestDriver driver;
    FileRequest save{"", "csv", "ZYNMessageLog.csv",
                     "CSV (Comma delimited)(*.csv)|*.csv|All Files (*.*)|*.*||"};
    driver.answerFile("/tmp/log.csv");
    driver.answerFile(std::nullopt);
    EXPECT_EQ(Services::fileDialog().saveFile(nullptr, save), std::optional<std::string>("/tmp/log.csv"));
    EXPECT_EQ(Services::fileDialog().openFile(nullptr, save), std::nullopt);
    ASSERT_EQ(driver.fileRequests().size(), 2u);
    EXPECT_EQ(driver.fileRequests()[0].defaultName, "ZYNMessageLog.csv");
    EXPECT_NONFATAL_FAILURE(Services::fileDialog().openFile(nullptr, save), "unscripted file dialog");
}

TEST(FileDialogs, ClassicFiltersBecomeQtFilters) {
    // The classic form alternates description and patterns, split by "|" and closed by "||". Each
    // pair becomes "description (patterns)", joined by ";;". A description that already shows its
    // pattern keeps it, hence "(*.csv)" twice. In the next case the ";" between patterns turns
    // into a space.
    EXPECT_EQ(FileDialogService::qtFilter("CSV (Comma delimited)(*.csv)|*.csv|All Files (*.*)|*.*||"),
              "CSV (Comma delimited)(*.csv) (*.csv);;All Files (*.*) (*.*)");
    EXPECT_EQ(FileDialogService::qtFilter("Text|*.txt;*.lut||"), "Text (*.txt *.lut)");
    EXPECT_EQ(FileDialogService::qtFilter(""), "");
}

// The driver records these requests, so the test can count them and read the address back.
TEST(Shell, RequestsGoToTheInstalledService) {
    TestDriver driver;
    Services::shell().openUrl("https://example.org/support");
    Services::shell().openHelp("/usr/share/doc/zyn/help/General Settings.html");
    Services::shell().openDeviceTool();
    EXPECT_EQ(driver.openedUrls(), std::vector<std::string>{"https://example.org/support"});
    EXPECT_EQ(driver.openedHelp().size(), 1u);
    EXPECT_EQ(driver.deviceToolOpened(), 1);
}
