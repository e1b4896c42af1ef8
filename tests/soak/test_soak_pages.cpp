// Fault-injection soak of the settings pages: a scripted host opens the settings window on a simulated
// camera and drives every page's main actions (the buttons, boxes, edits, lists, sliders and mouse
// gestures a user would use, and the pages' public actions) while the simulator injects data errors,
// block time-outs, refusals, unplug and re-plug, bus resets and bus errors at random. Nothing may
// crash, no action may take longer than its bound, and every core result seen (the pages' calls
// included, see coreresults.h) must be a documented code. Message boxes and file dialogs are answered
// by the host at random, so that both paths of each question run. ZYN_SOAK_SEED repeats a run,
// ZYN_SOAK_SECONDS sets its budget (15 s by default), ZYN_SOAK_ASYNC_FAULTS=N adds faults that arrive
// in the middle of actions, at most N ms apart.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

#include "api/vistrelgui.h"
#include "core/zynbusmaster.h"
#include "core/zyncameracontext.h"
#include "coreresults.h"
#include "resources/dialogs/dialogs.h"
#include "sim/driver/testbus.h"
#include "ui/pages/advimagingdlgpage.h"
#include "ui/pages/busdlgpage.h"
#include "ui/pages/ccustomimagedlgpage.h"
#include "ui/pages/corbinaxdlgpage.h"
#include "ui/pages/cvisformatdlgpage.h"
#include "ui/pages/cwhitebalancedlgpage.h"
#include "ui/pages/generaldlgpage.h"
#include "ui/pages/loggerdlgpage.h"
#include "ui/pages/lutdlgpage.h"
#include "ui/pages/memstoragedlgpage.h"
#include "ui/pages/phyregisters.h"
#include "ui/pages/triggerdlgpage.h"
#include "ui/pages/versiondlgpage.h"
#include "ui/pages/visextendeddlgpage.h"
#include "ui/settings/cguipropertysheet.h"
#include "ui/settings/coreoperations.h"
#include "ui/settings/propertymanager.h"
#include "ui/toolkit/combobox.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/dialog.h"
#include "ui/toolkit/listview.h"
#include "ui/toolkit/services.h"
#include "ui/toolkit/slider.h"
#include "ui/toolkit/testdriver.h"
#include "ui/toolkit/treeview.h"

namespace {

using Clock = std::chrono::steady_clock;
using toolkit::ControlKind;
using Rng = std::mt19937;

// The position in this array is the camera's number throughout: bound_, unplugged_ and
// bus_sim_.camera() use the same 0 and 1. The list that builds bus_sim_ must therefore keep this
// order.
constexpr std::uint32_t kSerials[] = {1234, 77};
// Every action, timers and posted messages included, comes back within this.
constexpr auto kActionBound = std::chrono::seconds(5);

// An unset or empty variable gives the fallback. Base 0 accepts other notations, so "0x10" reads
// as 16 and "010" as 8. Text that does not start with a number reads as 0, not as the fallback.
std::uint64_t envNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 0) : fallback;
}

// A directory of this process for the files the run writes: registry, camera flash, saved tables.
std::string workDirectory() {
    const char* base = std::getenv("ZYN_TEST_TMP");
    const std::string root = base && *base ? base : "/tmp";
    // The result is ignored because the directory usually exists already. Only the last part of
    // the path is created, so its parent has to be there.
    mkdir(root.c_str(), 0700);
    std::string pattern = root + "/soakpages-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable copy that ends in a
    // null character.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    return made ? made : root;
}

// The host's answers to the pages' questions and file dialogs, and the shell that opens nothing.
class SoakHost final : public toolkit::MessageBoxService,
                       public toolkit::FileDialogService,
                       public toolkit::ShellService {
  public:
    // The host draws from a generator of its own. How many questions the pages ask therefore does
    // not shift the choice of actions and faults that PageSoak draws from its generator.
    SoakHost(std::string directory, std::uint64_t seed) : directory_(std::move(directory)), rng_(seed) {}

    toolkit::Answer ask(QWidget*, const toolkit::Question& q) override {
        ++questions;
        using toolkit::Answer;
        using toolkit::Buttons;
        // Drawn before the switch, so a question with a single Ok button uses up a number too.
        const bool yes = rng_() % 2 == 0;
        switch (q.buttons) {
            case Buttons::Ok:
                return Answer::Ok;
            case Buttons::OkCancel:
                return yes ? Answer::Ok : Answer::Cancel;
            case Buttons::YesNo:
                return yes ? Answer::Yes : Answer::No;
            case Buttons::YesNoCancel:
                // Yes comes up half of the time, No and Cancel a quarter each, because the second
                // draw happens only when the first one was not yes.
                return yes ? Answer::Yes : rng_() % 2 ? Answer::No : Answer::Cancel;
            case Buttons::RetryCancel:
                return Answer::Cancel;  // a retry could loop on a lasting fault
            case Buttons::AbortRetryIgnore:
                return yes ? Answer::Abort : Answer::Ignore;
        }
        // Reached only for a value outside the enumeration, since each case above returns.
        return Answer::Cancel;
    }
    std::optional<std::string> openFile(QWidget*, const toolkit::FileRequest& r) override {
        ++fileDialogs;
        const std::string ext = r.defaultExtension.empty() ? "dat" : r.defaultExtension;
        // Of eight equally likely draws, one cancels, one names a missing file and one gives
        // garbage. The other five return the file last saved with this extension, or garbage as
        // long as nothing was saved with it.
        switch (rng_() % 8) {
            case 0:
                return std::nullopt;  // the user cancels
            case 1:
                return directory_ + "/missing." + ext;  // a file that is not there
            case 2:
                return garbage(ext);  // a file of the wrong kind
            default:
                if (auto it = saved_.find(ext); it != saved_.end()) return it->second;
                return garbage(ext);
        }
    }
    std::optional<std::string> saveFile(QWidget*, const toolkit::FileRequest& r) override {
        ++fileDialogs;
        if (rng_() % 8 == 0) return std::nullopt;
        const std::string ext = r.defaultExtension.empty() ? "dat" : r.defaultExtension;
        // The count has just gone up and never goes back, so the name is new within the run: the
        // third dialog, asked for "csv", gives saved3.csv. An earlier save is not overwritten.
        const std::string path = directory_ + "/saved" + std::to_string(fileDialogs) + "." + ext;
        // Remembered before the page has written anything, so a later openFile may return a path
        // whose write failed halfway or never began. Only the newest path per extension is kept.
        saved_[ext] = path;
        return path;
    }
    bool openUrl(const std::string&) override { return true; }
    bool openHelp(const std::string&) override { return true; }
    bool openDeviceTool() override { return true; }

    std::uint64_t questions = 0;
    std::uint64_t fileDialogs = 0;

  private:
    // Writes 0 to 2999 bytes, so an empty file is possible. About a quarter are line ends and a
    // quarter commas, which gives a parser of text tables lines and fields to work on instead of
    // one long run of bytes. The same name is used again for an extension, and truncation drops
    // the old content. The stream closes when the function returns, so the data is written out
    // before the page opens the path.
    std::string garbage(const std::string& ext) {
        const std::string path = directory_ + "/garbage." + ext;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::size_t size = rng_() % 3000;
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned pick = rng_() % 4;
            out.put(pick == 0 ? '\n' : pick == 1 ? ',' : static_cast<char>(rng_() % 256));
        }
        return path;
    }

    std::string directory_;
    Rng rng_;
    std::map<std::string, std::string> saved_;
};

// A named thing to do. The name appears in failure messages and is the key of the per-page counts,
// so two actions of one page that share a name would be counted together. The generator is passed
// in at run time, which lets the choices inside an action follow from the seed.
struct Action {
    std::string name;
    std::function<void(Rng&)> run;
};

// A page with its actions and counts. The page pointer is not owned: it refers to a member of
// PageSoak. runs includes the steps that merely bring the page to the front, counted in byAction
// as "show".
struct PageUnderSoak {
    std::string name;
    GuiLibPropPage* page;
    std::vector<Action> actions;
    std::uint64_t runs = 0;
    std::map<std::string, std::uint64_t> byAction;
};

// What the simulator does to the bus, by kind.
enum FaultKind {
    // The order is shared with kFaultNames, and the last enumerator is the number of kinds. It
    // sizes the name and count arrays and bounds the random draw, so a new kind goes before it and
    // needs a name at the same position.
    DataErrors,
    BlockTimeouts,
    RefusedWrites,
    RefusedAll,
    Unplug,
    Replug,
    BusReset,
    BusError,
    Quiet,
    kFaultKinds
};
const char* const kFaultNames[kFaultKinds] = {"data errors", "block time-outs", "refused writes",
                                              "refused all", "unplug",          "re-plug",
                                              "bus reset",   "bus error",       "quiet spell"};

// Owns the simulated bus, the camera context, the pages and the window, and plays both the user
// and the host program. The constructor binds the first camera and files the pages, run() mixes
// actions with faults, settle() waits for a flash transfer and the destructor closes things down.
// Actions capture this and refer to member pages, so an object must stay where it was built. Apart
// from the optional fault thread, everything happens on the thread that calls run().
class PageSoak {
  public:
    PageSoak(std::uint64_t seed, const std::string& directory)
        : seed_(seed), rng_(static_cast<Rng::result_type>(seed)), host_(directory, seed ^ 0x5eed) {
        // Before the first core call below, so that the binding of the camera is counted and
        // checked as well.
        soak::CoreResults::install();
        // The standard answers of the test driver fail unscripted questions; this host answers them all.
        toolkit::Services::setMessageBox(&host_);
        toolkit::Services::setFileDialog(&host_);
        toolkit::Services::setShell(&host_);
        // A modal dialog would wait for a user who is not there, so it is counted and ended with
        // Cancel as soon as the observer sees it. The observer captures this, which is why the
        // destructor takes it out again.
        toolkit::Dialog::setModalObserver([this](toolkit::Dialog& d) {
            ++modals_;
            d.end(toolkit::Dialog::kCancel);
        });
        // The GUI context a host holds: the pages take their module report from it.
        EXPECT_EQ(zyncamguiCreateContext(&gui_), 0u);
        EXPECT_EQ(ctx_.busMaster->Refresh(), 0u);
        EXPECT_EQ(settings::coreCall(&settings::CoreOps::InitializeFromSerialNumber, &ctx_, kSerials[0]), 0u);
        // The property manager needs its camera before the pages, since add() hands the manager to
        // each of them.
        EXPECT_TRUE(manager_.attachCamera(&ctx_));
        orbinax_.setSettleTime(20);  // the real two seconds would only slow the run down
        add("General", &general_, generalActions());
        add("White Balance/Colour", &whiteBalance_, whiteBalanceActions());
        add("Format/Frame Rate", &format_, formatActions());
        add("Custom Image", &customImage_, customImageActions());
        add("Multi-sensor Format", &orbinax_, orbinaxActions());
        add("Registers", &registers_, registersActions());
        add("Advanced Features", &advanced_, advancedActions());
        add("GPIO/Trigger", &trigger_, triggerActions());
        add("Look Up Table", &lut_, lutActions());
        add("Memory Storage", &memory_, memoryActions());
        add("Message Logging", &logger_, loggerActions());
        add("Topology", &bus_, busActions());
        add("PHY Registers", &phy_, phyActions());
        add("Info/Support", &version_, versionActions());
        // The pages are filed first and the window is created afterwards. The host action "bind
        // camera" keeps the same order.
        EXPECT_TRUE(sheet_.create());
        sheet_.show(true);
        driver_.drain();
    }

    ~PageSoak() {
        // The logger and the flash transfer are stopped while the window still exists and the
        // cameras are still on the bus. Only then are the pages' windows destroyed.
        if (logger_.exists() && logger_.logging()) logger_.stopLogging();
        memory_.cancelTransfer();
        for (std::size_t cam = 0; cam < 2; ++cam)
            if (unplugged_[cam]) bus_sim_.replug(kSerials[cam]);
        if (sheet_.exists()) sheet_.destroy();
        // Handles what destroying the window has posted, while the pages, the observer and the GUI
        // context still exist.
        driver_.drain();
        toolkit::Dialog::setModalObserver(nullptr);
        if (gui_) zyncamguiDestroyContext(gui_);
    }

    // Repeats rounds until the budget is used up. A round may inject a fault and then takes at
    // most one host action, or one page action with a change of page before it if needed. Failed
    // EXPECT checks do not end the loop, only fatal failures do, so one run can report several
    // problems. The clock is read between rounds, so the last step may run past the end.
    void run(Clock::duration budget) {
        const auto end = Clock::now() + budget;
        // Faults from a second thread as well (ZYN_SOAK_ASYNC_FAULTS=N: at most N ms apart) land in the
        // middle of actions, as a cable pulled at any time would; their timing does not repeat with the seed.
        std::atomic<bool> stop{false};
        std::thread injector;
        if (const std::uint64_t apart = envNumber("ZYN_SOAK_ASYNC_FAULTS", 0); apart != 0) {
            injector = std::thread([this, &stop, apart] {
                // A generator of its own, because rng_ belongs to the window thread and a
                // generator must not be used by two threads at once.
                Rng r(static_cast<Rng::result_type>(seed_ + 1));
                while (!stop) {
                    // The value is in microseconds: with N = 20 the pause is between 0 and 19999,
                    // just under 20 ms. Zero never gets here, as it would make the remainder
                    // undefined.
                    std::this_thread::sleep_for(std::chrono::microseconds(r() % (apart * 1000)));
                    // Actions do not take this mutex. It only keeps two injections apart, so a
                    // fault from this thread can strike while an action is running.
                    std::lock_guard<std::mutex> lock(faultMutex_);
                    injectFault(r, false);
                }
            });
        }
        // Ends the thread on every way out of run(), exceptions included, since destroying a
        // std::thread that is still joinable terminates the program. It is declared after the
        // thread and the flag and so is destroyed before them. The join lasts at most one pause
        // and one injection. Without a second thread there is nothing to join.
        struct Joiner {
            std::thread& thread;
            std::atomic<bool>& stop;
            ~Joiner() {
                stop = true;
                if (thread.joinable()) thread.join();
            }
        } joiner{injector, stop};
        while (Clock::now() < end && !::testing::Test::HasFatalFailure()) {
            // About one round in six starts with a fault. The round then goes on, so the next
            // action meets the bus in its new state.
            if (rng_() % 6 == 0) {
                std::lock_guard<std::mutex> lock(faultMutex_);
                injectFault(rng_, true);
            }
            // A host whose binding failed (the context answers 20 to everything) tries again now and then.
            if (!ctx_.initialized && !unplugged_[bound_] && rng_() % 8 == 0) {
                // Index 2 is "initialise" in hostActions_, so the order of that list matters. With
                // the bound camera unplugged this is not tried, as the attempt could not find it.
                step("Host", hostActions_[2], nullptr);
                continue;
            }
            if (rng_() % 12 == 0) {
                step("Host", hostActions_[rng_() % hostActions_.size()], nullptr);
                continue;
            }
            // A user stays on a page for a few actions before moving on.
            if (rng_() % 4 == 0) current_ = rng_() % pages_.size();
            PageUnderSoak& p = pages_[current_];
            // Compared with the window and not with the last choice, because reopening the window
            // or binding a camera can leave another page in front.
            if (sheet_.activePage() != p.page) {
                // Bringing the page to the front is a step of its own: it is timed and checked
                // like an action and counted for the page.
                step(p.name, Action{"show", [this, &p](Rng&) { sheet_.setActivePage(p.page); }}, &p);
            }
            // The page may still have no window, for example when the sheet could not show it. Its
            // actions work on controls, so the round ends here.
            if (!p.page->exists()) continue;
            step(p.name, p.actions[rng_() % p.actions.size()], &p);
        }
    }

    void report() const {
        std::printf(
            "soak pages: seed %llu, %llu actions, %llu core calls (%llu failed), %llu questions, "
            "%llu file dialogs, %llu modal dialogs, slowest action %lld ms (%s)\n",
            static_cast<unsigned long long>(seed_), static_cast<unsigned long long>(actions_),
            static_cast<unsigned long long>(soak::CoreResults::calls()),
            static_cast<unsigned long long>(soak::CoreResults::failures()),
            static_cast<unsigned long long>(host_.questions),
            static_cast<unsigned long long>(host_.fileDialogs), static_cast<unsigned long long>(modals_),
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(slowest_).count()),
            slowestName_.c_str());
        std::printf("soak pages: actions per page\n");
        std::printf("soak pages:   %-22s %llu\n", "Host", static_cast<unsigned long long>(hostRuns_));
        for (const PageUnderSoak& p : pages_) {
            std::string detail;
            for (const auto& [name, n] : p.byAction) detail += " " + name + "=" + std::to_string(n);
            std::printf("soak pages:   %-22s %llu:%s\n", p.name.c_str(),
                        static_cast<unsigned long long>(p.runs), detail.c_str());
        }
        std::printf("soak pages: faults injected by kind\n");
        for (int k = 0; k < kFaultKinds; ++k)
            std::printf("soak pages:   %-22s %llu\n", kFaultNames[k],
                        static_cast<unsigned long long>(faults_[k]));
        // Only codes that occurred are listed, as "code:count". The entry 63 also stands for the
        // codes above it.
        std::string codes;
        const auto byCode = soak::CoreResults::byCode();
        for (std::size_t c = 0; c < byCode.size(); ++c)
            if (byCode[c]) codes += " " + std::to_string(c) + ":" + std::to_string(byCode[c]);
        std::printf("soak pages: core results by code%s\n", codes.c_str());
        std::fflush(stdout);
    }

    std::uint64_t actions() const { return actions_; }
    const std::vector<PageUnderSoak>& pages() const { return pages_; }

    // Lets a running flash transfer end, within the bound.
    void settle() {
        // The wait ends with the transfer or with the bound, whichever comes first. Messages are
        // handled meanwhile because this is the window thread and nobody else would do it. A
        // transfer may outlive the action that started it, so the loop in run() can end while one
        // is still going.
        const auto end = Clock::now() + kActionBound;
        while (memory_.transferRunning() && Clock::now() < end) {
            driver_.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(memory_.transferRunning()) << "a flash transfer did not end (seed " << seed_ << ")";
    }

  private:
    // Binds a page, files it in the window and records it with its own actions and the three
    // common ones. It is called only from the constructor: run() keeps references into pages_, and
    // a later push_back could move the elements away from under them.
    void add(const std::string& name, GuiLibPropPage* page, std::vector<Action> own) {
        auto* gui = static_cast<VistrelGUI*>(gui_);
        page->bindCamera(&ctx_, &manager_, gui);
        page->initializePage(&ctx_, &manager_, gui);
        sheet_.addSettingsPage(page);
        // Every page also has its timers, the user's stray clicks and typing, and mouse gestures.
        own.push_back({"timer", [this](Rng& r) {
                           // The period of 500 stands twice in the table, so it is drawn half of
                           // the time and the other two a quarter each.
                           const int periods[] = {500, 500, 2000, 5000};
                           driver_.advance(periods[r() % 4]);
                       }});
        own.push_back({"monkey", [this, page](Rng& r) { monkey(*page, r); }});
        own.push_back({"mouse", [this, page](Rng& r) { gesture(*page, r); }});
        pages_.push_back({name, page, std::move(own), 0, {}});
    }

    // Runs one action and checks it. p is null for what the host does, which is counted in
    // hostRuns_ instead of on a page.
    void step(const std::string& pageName, const Action& action, PageUnderSoak* p) {
        const std::string where = pageName + ": " + action.name;
        const auto start = Clock::now();
        action.run(rng_);
        // Inside the measured time, so work that the action has only posted counts towards the
        // bound and its failures are reported under the action's name.
        driver_.drain();
        const auto took = Clock::now() - start;
        ++actions_;
        if (p) {
            ++p->runs;
            ++p->byAction[action.name];
        } else {
            ++hostRuns_;
        }
        if (took > slowest_) {
            slowest_ = took;
            slowestName_ = where;
        }
        // Not a fatal check: a slow action is reported with its name and the seed, and the run
        // goes on. An action that never returns is not caught here, since the time is taken after
        // it.
        EXPECT_LT(took, kActionBound)
            << where << " took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms (seed " << seed_ << ")";
        // Emptied after each step, so a bad code is reported next to the action that ran last.
        // Codes from the constructor or from a binding inside injectFault() come out here too,
        // under the name of the following step.
        for (const std::string& u : soak::CoreResults::takeUndocumented())
            ADD_FAILURE() << where << ": " << u << ", not a documented code (seed " << seed_ << ")";
    }

    // host: the host may bind its camera again after the fault (the window thread only).
    void injectFault(Rng& rng, bool host) {
        // Read once, because "bind camera" may change it on the window thread while the second
        // thread is in here. The camera drawn and the comparisons further down then agree with
        // each other.
        const std::size_t bound = bound_;
        // With camera 0 bound, three draws in four pick camera 0 and one picks 1 - 0 = 1.
        const std::size_t cam = rng() % 4 == 0 ? 1 - bound : bound;  // mostly the pages' camera
        sim::SimCamera& c = bus_sim_.camera(cam);
        // A copy of the settings, so a new fault is added to those still in force. Nothing reaches
        // the camera until setFaults() at the end.
        auto f = c.faults();
        const auto kind = static_cast<FaultKind>(rng() % kFaultKinds);
        switch (kind) {
            case DataErrors:
                // Between 1 and 4, replacing what is left of an earlier draw and not adding to it.
                f.dataErrorReads = 1 + rng() % 4;
                break;
            case BlockTimeouts:
                // A switch: the first draw turns the time-outs on, and they last until the same
                // kind is drawn again for this camera or a quiet spell clears them.
                f.blockTimeouts = !f.blockTimeouts;
                break;
            case RefusedWrites: {
                const os::Status statuses[] = {5, 31, 121, 1117};
                // Works as a switch too. A refusal in force is lifted, otherwise one of the four
                // statuses is picked and stays. Writes may thus be refused over many actions, not
                // just once.
                if (f.refuseWrites)
                    f.refuseWrites.reset();
                else
                    f.refuseWrites = statuses[rng() % 4];
                break;
            }
            case RefusedAll: {
                const os::Status statuses[] = {5, 31, 121, 1167};
                if (f.refuseAll)
                    f.refuseAll.reset();
                else
                    f.refuseAll = statuses[rng() % 4];
                break;
            }
            case Unplug:
            case Replug:
                // Both kinds share this branch, and the state of the camera decides what happens:
                // drawing Unplug for a camera that is already out brings it back. The count goes
                // to what was done, not to the kind drawn.
                if (unplugged_[cam]) {
                    bus_sim_.replug(kSerials[cam]);
                    unplugged_[cam] = false;
                    ++faults_[Replug];
                    // A host binds its camera again when it comes back, mostly at once.
                    if (host && cam == bound && rng() % 4 != 0)
                        settings::coreCall(&settings::CoreOps::InitializeFromSerialNumber, &ctx_,
                                           kSerials[cam]);
                } else if (bus_sim_.unplug(kSerials[cam])) {
                    unplugged_[cam] = true;
                    ++faults_[Unplug];
                }
                // Returns past setFaults() and the count at the end: the fault settings have not
                // changed and the count is already made.
                return;
            case BusReset: {
                // The other camera leaves and comes back: two resets, the nodes numbered anew.
                const std::size_t other = 1 - cam;
                // Plugging in a camera that an earlier fault took out would leave unplugged_
                // saying that it is still out.
                if (unplugged_[other]) return;
                if (bus_sim_.unplug(kSerials[other])) bus_sim_.replug(kSerials[other]);
                break;
            }
            case BusError:
                // Counted only if the bus accepted the error. A camera that is out cannot have
                // one.
                if (unplugged_[cam] || !bus_sim_.injectBusError(kSerials[cam], 23)) return;
                break;
            case Quiet:
            // The draw stays below kFaultKinds, so this label is never reached by a value. It is
            // here so that the switch names each enumerator.
            case kFaultKinds:
                f = {};
                // A failed binding leaves the context without camera (20 everywhere): bind again.
                if (host && cam == bound && rng() % 2 == 0)
                    settings::coreCall(&settings::CoreOps::InitializeFromSerialNumber, &ctx_, kSerials[cam]);
                break;
        }
        // The two bus kinds have already acted on the bus itself and left the copy as it was, so
        // there is nothing to write back for them.
        if (kind != BusReset && kind != BusError) c.setFaults(f);
        ++faults_[kind];
    }

    // A control of the page's template driven as its kind is: clicked, typed into, moved, picked.
    void monkey(toolkit::Window& page, Rng& r) {
        // Drawn from the dialog template, so a control added to a page is exercised without a
        // change here. Labels are in the template too, and drawing one ends in the default case
        // with nothing done.
        const auto& controls = page.dialogTemplate().controls;
        if (controls.empty()) return;
        const auto& t = controls[r() % controls.size()];
        toolkit::Control* c = page.item(t.id);
        // A user cannot reach a missing, disabled or hidden control. The step then does nothing
        // but is still counted as a run.
        if (!c || !c->isEnabled() || !c->isVisible()) return;
        switch (t.kind) {
            case ControlKind::PushButton:
            case ControlKind::DefaultPushButton:
            case ControlKind::BitmapButton:
            case ControlKind::CheckBox:
            case ControlKind::PushLikeCheckBox:
            case ControlKind::RadioButton:
                driver_.click(page, t.id);
                break;
            case ControlKind::Edit:
            case ControlKind::DropDownCombo:
                driver_.type(page, t.id, randomText(r));
                // Half of the entries are left at once. The others stay open, so the next action
                // or fault meets a page with an edit in progress.
                if (r() % 2) driver_.leave(page, t.id);
                break;
            case ControlKind::Slider:
                if (toolkit::Slider* s = page.slider(t.id))
                    driver_.moveSlider(
                        page, t.id, s->minimum() + static_cast<int>(r() % (s->maximum() - s->minimum() + 1)));
                break;
            case ControlKind::DropList:
                // An empty list has nothing to choose, and the remainder by its count would be a
                // division by zero. The list and tree cases guard their draws in the same way.
                if (toolkit::ComboBox* b = page.combo(t.id); b && b->count() > 0)
                    driver_.chooseComboItem(page, t.id, static_cast<int>(r() % b->count()));
                break;
            case ControlKind::ListView:
                if (toolkit::ListView* l = page.listView(t.id)) {
                    // One draw in four clicks a column header, if there are columns, and the rest
                    // click a cell. A list without columns is clicked in column 0.
                    if (r() % 4 == 0 && l->columnCount() > 0)
                        driver_.clickListHeader(page, t.id, static_cast<int>(r() % l->columnCount()));
                    else if (l->rowCount() > 0)
                        driver_.clickListRow(
                            page, t.id, static_cast<int>(r() % l->rowCount()),
                            l->columnCount() > 0 ? static_cast<int>(r() % l->columnCount()) : 0);
                }
                break;
            case ControlKind::Tree:
                selectTreeItem(page, t.id, r);
                break;
            default:
                break;
        }
    }

    // Selects a random item at any depth. The items are gathered with a stack instead of
    // recursion, and those in closed branches are included.
    void selectTreeItem(toolkit::Window& page, int id, Rng& r) {
        toolkit::TreeView* tree = page.tree(id);
        if (!tree) return;
        std::vector<toolkit::TreeView::Item> items;
        // Starts with the top items. The root itself is not added to the list and so cannot be
        // selected.
        std::vector<toolkit::TreeView::Item> open = tree->children(toolkit::TreeView::kRoot);
        while (!open.empty()) {
            const auto item = open.back();
            open.pop_back();
            items.push_back(item);
            for (auto child : tree->children(item)) open.push_back(child);
        }
        if (items.empty()) return;
        const auto item = items[r() % items.size()];
        // Opens the branch directly above the item. If the driver still cannot select it, for
        // instance because a branch further up is closed, the tree is told to select it without
        // the mouse.
        tree->expand(tree->parent(item));
        if (!driver_.selectTreeItem(page, id, item)) tree->select(item);
    }

    // A press, a drag and a release somewhere on the page, with either button.
    void gesture(toolkit::Window& page, Rng& r) {
        const toolkit::Rect area = page.clientRect();
        if (area.width() <= 0 || area.height() <= 0) return;
        using Kind = toolkit::MouseEvent::Kind;
        const auto button =
            r() % 3 == 0 ? toolkit::MouseEvent::Button::Right : toolkit::MouseEvent::Button::Left;
        // The position is drawn afresh at each call, so the pointer jumps across the page between
        // events instead of following a line.
        auto x = [&] { return static_cast<int>(r() % area.width()); };
        auto y = [&] { return static_cast<int>(r() % area.height()); };
        driver_.mouse(page, Kind::Down, x(), y(), button);
        // Up to three moves. With none, the gesture is a press and a release, usually in two
        // different places.
        for (unsigned i = r() % 4; i > 0; --i) driver_.mouse(page, Kind::Move, x(), y(), button);
        driver_.mouse(page, Kind::Up, x(), y(), button);
    }

    // A gesture aimed at an area of the page (a plot, a drawing), straying a little past its edges.
    void gestureIn(toolkit::Window& page, toolkit::Rect area, Rng& r) {
        if (area.width() <= 0 || area.height() <= 0) return;
        using Kind = toolkit::MouseEvent::Kind;
        const auto button =
            r() % 4 == 0 ? toolkit::MouseEvent::Button::Right : toolkit::MouseEvent::Button::Left;
        // For an area from 20 to 120 the remainder is taken by 116, so x runs from 12 to 127. This
        // tests what a plot does with a drag that starts or ends outside its edges.
        auto x = [&] { return area.left - 8 + static_cast<int>(r() % (area.width() + 16)); };
        auto y = [&] { return area.top - 8 + static_cast<int>(r() % (area.height() + 16)); };
        driver_.mouse(page, Kind::Down, x(), y(), button);
        // Up to seven moves, more than in gesture(), because drawing in a plot or a frame lives on
        // the moves.
        for (unsigned i = r() % 8; i > 0; --i) driver_.mouse(page, Kind::Move, x(), y(), button);
        driver_.mouse(page, Kind::Up, x(), y(), button);
    }

    // Text for fields of unknown meaning: nothing, small and larger numbers, hexadecimal digits,
    // zero or a negative number with a minus sign, and a text that is no number. The hexadecimal
    // form has at most eight digits, which fits the buffer with its end mark.
    static std::string randomText(Rng& r) {
        switch (r() % 6) {
            case 0:
                return "";
            case 1:
                return std::to_string(r() % 16);
            case 2:
                return std::to_string(r() % 5000);
            case 3: {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(r()));
                return hex;
            }
            case 4:
                return "-" + std::to_string(r() % 100);
            default:
                return "x1.5e";
        }
    }

    // Helpers that make a page's actions.
    Action click(const std::string& name, toolkit::Window& page, int id) {
        // The page is captured by reference and the control's number by value. The pages are
        // members of PageSoak and live longer than the actions that refer to them.
        return {name, [this, &page, id](Rng&) { driver_.click(page, id); }};
    }
    // Rows of the shared row table that the page has no controls for are left alone.
    Action clickOneOf(const std::string& name, toolkit::Window& page, std::vector<int> ids) {
        return {name, [this, &page, ids](Rng& r) {
                    // The list must not be empty, because its size is the divisor. It is captured
                    // by value, so callers may pass a local vector.
                    const int id = ids[r() % ids.size()];
                    if (page.item(id)) driver_.click(page, id);
                }};
    }
    Action typeNumber(const std::string& name, toolkit::Window& page, int id, std::uint32_t below) {
        return {name, [this, &page, id, below](Rng& r) {
                    // The limit itself is not reached: 20 gives 0 to 19. It must not be zero.
                    // Leaving the field ends the entry, so the page takes up the number within
                    // this step.
                    driver_.type(page, id, std::to_string(r() % below));
                    driver_.leave(page, id);
                }};
    }
    Action pick(const std::string& name, toolkit::Window& page, int id) {
        return {name, [this, &page, id](Rng& r) {
                    // Looked up each time the action runs and not when it is made, since the
                    // actions are built before the window exists and the list may be filled anew
                    // later.
                    if (toolkit::ComboBox* b = page.combo(id); b && b->count() > 0)
                        driver_.chooseComboItem(page, id, static_cast<int>(r() % b->count()));
                }};
    }
    Action slide(const std::string& name, toolkit::Window& page, std::vector<int> ids) {
        return {name, [this, &page, ids](Rng& r) {
                    const int id = ids[r() % ids.size()];
                    if (toolkit::Slider* s = page.slider(id))
                        driver_.moveSlider(
                            page, id,
                            s->minimum() + static_cast<int>(r() % (s->maximum() - s->minimum() + 1)));
                }};
    }

    std::vector<Action> generalActions() {
        using namespace dialogs::general;
        std::vector<int> boxes, sliders;
        // The boxes and sliders come from the property manager's own table, so a new row there is
        // covered here as well. A number of 0 means that the row has no such control.
        for (const auto& row : PropertyManager::kRowTable) {
            for (int id : {row.autoBox, row.onOffBox, row.onePushBox})
                if (id) boxes.push_back(id);
            if (row.sliderA) sliders.push_back(row.sliderA);
        }
        return {click("broadcast once", general_, BroadcastOnce),
                click("broadcast continuously", general_, BroadcastContinuous),
                click("absolute mode", general_, AbsoluteMode),
                click("registry save", general_, RegistrySave),
                click("registry restore", general_, RegistryRestore),
                pick("memory channel", general_, MemoryChannel),
                click("memory save", general_, MemorySave),
                click("memory restore", general_, MemoryRestore),
                {"save channel", [this](Rng&) { general_.saveToMemoryChannel(); }},
                {"restore channel", [this](Rng&) { general_.restoreFromMemoryChannel(); }},
                click("power", general_, PowerBox),
                clickOneOf("property box", general_, boxes),
                slide("property slider", general_, sliders)};
    }

    std::vector<Action> whiteBalanceActions() {
        using namespace dialogs::whitebalance;
        return {clickOneOf("white balance box", whiteBalance_, {AutoBox, OnOffBox, OnePushBox}),
                click("one shot auto", whiteBalance_, OneShotAuto),
                pick("processing method", whiteBalance_, ProcessingMethod),
                click("sensor filters", whiteBalance_, SensorFilters),
                slide("white balance slider", whiteBalance_,
                      {RedSlider, BlueSlider, SoftwareRedSlider, SoftwareBlueSlider})};
    }

    std::vector<Action> formatActions() {
        using namespace dialogs::format;
        std::vector<int> modes;
        for (const auto& m : kModeRadios) modes.push_back(m.id);
        return {clickOneOf("mode", format_, modes),
                clickOneOf("rate", format_, std::vector<int>(std::begin(kRateRadios), std::end(kRateRadios))),
                {"select mode", [this](Rng& r) { format_.selectMode(kModeRadios[r() % 23].videoMode); }},
                {"select rate", [this](Rng& r) { format_.selectRate(r() % 8); }}};
    }

    std::vector<Action> customImageActions() {
        using namespace dialogs::customimage;
        return {pick("mode", customImage_, Mode),
                pick("pixel format", customImage_, PixelFormatList),
                {"region",
                 [this](Rng& r) {
                     const int ids[] = {Left, Top, Width, Height};
                     const int id = ids[r() % 4];
                     // Half of the values are arbitrary, from 0 to 1999, and half are multiples of
                     // 8, from 0 to 792. The first kind tests how the page corrects or refuses a
                     // region, the second has a better chance of being accepted as typed.
                     driver_.type(customImage_, id, std::to_string(r() % 2 ? r() % 2000 : 8 * (r() % 100)));
                 }},
                typeNumber("packet size", customImage_, PacketSize, 20000),
                slide("packet slider", customImage_, {PacketSlider}),
                click("set format7", customImage_, SetFormat7),
                {"draw region",
                 [this](Rng& r) {
                     // Only the size is taken from the mapped template rectangle. The place comes
                     // from the page's own drawing origin, so the gesture lands on the drawing.
                     const toolkit::Rect frame = customImage_.mapDialogRect(kDrawingFrame);
                     const toolkit::Point o = customImage_.drawingOrigin();
                     gestureIn(customImage_, {o.x, o.y, o.x + frame.width(), o.y + frame.height()}, r);
                 }},
                {"apply", [this](Rng&) { customImage_.apply(); }},
                {"validate", [this](Rng&) { customImage_.validate(); }}};
    }

    std::vector<Action> orbinaxActions() {
        using namespace dialogs::orbinax;
        return {clickOneOf("mode", orbinax_, {Mode1024, Mode512, Mode256, Mode128}),
                clickOneOf("rate", orbinax_, {Rate1_875, Rate3_75, Rate7_5, Rate15}),
                {"change mode", [this](Rng& r) { orbinax_.changeMode(r() % 8); }},
                {"change rate", [this](Rng& r) { orbinax_.changeRate(r() % 8); }}};
    }

    std::vector<Action> registersActions() {
        using namespace dialogs::registers;
        return {{"offset",
                 [this](Rng& r) {
                     // Short and long hexadecimal offsets, and one text that is no number. The
                     // action only types; the entry stays in the field for whichever register
                     // action comes next.
                     const char* offsets[] = {"400",  "500",      "600",     "800", "81C",
                                              "1048", "F0F00800", "2000000", "zz"};
                     driver_.type(registers_, Offset, offsets[r() % 9]);
                 }},
                click("get register", registers_, GetRegister),
                {"bytes",
                 [this](Rng& r) {
                     const int bytes[] = {Byte0, Byte1, Byte2, Byte3};
                     char text[8];
                     // Two digits with a leading zero, so 7 is typed as "07".
                     std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(r() % 256));
                     driver_.type(registers_, bytes[r() % 4], text);
                 }},
                {"set register",
                 [this](Rng& r) {
                     // Only feature registers: a stray write to power or streaming would end the run's
                     // interest.
                     const char* offsets[] = {"800", "804", "80C", "81C", "1048"};
                     driver_.type(registers_, Offset, offsets[r() % 5]);
                     driver_.click(registers_, SetRegister);
                 }},
                {"get and set",
                 [this](Rng&) {
                     registers_.getRegister();
                     registers_.setRegister();
                 }},
                typeNumber("block start", registers_, BlockStart, 0x2000),
                typeNumber("block count", registers_, BlockCount, 60),
                click("read block", registers_, ReadBlock),
                click("write block", registers_, WriteBlock),
                {"read and write block",
                 [this](Rng&) {
                     registers_.readBlock();
                     registers_.writeBlock();
                 }},
                {"float",
                 [this](Rng& r) {
                     // A quarter has an exact binary form, so a number such as 12.25 is not
                     // rounded on its way into a float.
                     driver_.type(registers_, Float, std::to_string(r() % 1000) + ".25");
                     driver_.leave(registers_, Float);
                 }},
                click("broadcast", registers_, Broadcast),
                {"click bit",
                 [this](Rng& r) {
                     const toolkit::Rect b = registers_.bitRects()[r() % 4];
                     // A rectangle without area cannot be clicked, and its width or height would
                     // be the divisor just below.
                     if (b.width() <= 0 || b.height() <= 0) return;
                     driver_.clickAt(registers_, b.left + static_cast<int>(r() % b.width()),
                                     b.top + static_cast<int>(r() % b.height()));
                 }},
                {"edit block cell", [this](Rng& r) {
                     toolkit::ListView* l = registers_.listView(BlockList);
                     if (!l || l->rowCount() == 0) return;
                     driver_.clickListRow(registers_, BlockList, static_cast<int>(r() % l->rowCount()),
                                          static_cast<int>(r() % std::max(1, l->columnCount())));
                     // The click on the cell comes first, as it is what opens the editor. Leaving
                     // the editor afterwards ends the entry.
                     driver_.type(registers_, CellEditor, randomText(r));
                     driver_.leave(registers_, CellEditor);
                 }}};
    }

    std::vector<Action> advancedActions() {
        using namespace dialogs::advimaging;
        return {clickOneOf("image data option", advanced_, {RawBayer, Mirror, Y16Endianness}),
                clickOneOf("test pattern", advanced_, {TestPattern1, TestPattern2}),
                click("enable hdr", advanced_, EnableHdr),
                slide("hdr slider", advanced_,
                      {Gain1, Shutter1, Gain2, Shutter2, Gain3, Shutter3, Gain4, Shutter4})};
    }

    std::vector<Action> triggerActions() {
        using namespace dialogs::trigger;
        std::vector<int> pinBoxes, pinEdits;
        // Each pin gives five boxes and two edits. The page may lack some of the boxes, which
        // clickOneOf() checks for at each click.
        for (const auto& p : kPins) {
            pinBoxes.insert(pinBoxes.end(), {p.input, p.output, p.high, p.low, p.source});
            pinEdits.insert(pinEdits.end(), {p.delay, p.duration});
        }
        return {click("trigger on/off", trigger_, TriggerOnOff),
                click("fire software trigger", trigger_, FireSoftwareTrigger),
                click("broadcast", trigger_, Broadcast),
                pick("mode", trigger_, Modes),
                typeNumber("parameter", trigger_, Parameter, 20),
                clickOneOf("pin", trigger_, pinBoxes),
                {"pin strobe",
                 [this, pinEdits](Rng& r) {
                     const int id = pinEdits[r() % pinEdits.size()];
                     // From 0 to 69999, so some entries are larger than a 16-bit number can hold.
                     driver_.type(trigger_, id, std::to_string(r() % 70000));
                     driver_.leave(trigger_, id);
                 }},
                click("delay on/off", trigger_, DelayOnOff),
                slide("delay", trigger_, {DelaySlider})};
    }

    std::vector<Action> lutActions() {
        using namespace dialogs::lut;
        return {click("on/off", lut_, OnOff),
                pick("channel", lut_, Channel),
                click("all channels", lut_, AllChannels),
                click("reset linear", lut_, ResetLinear),
                click("save", lut_, Save),
                click("load", lut_, Load),
                {"draw curve",
                 [this](Rng& r) {
                     // The plot's corner is asked for when the action runs and its size is fixed
                     // by the display's constants, so strokes begin and end on the curve or up to
                     // 8 beyond it.
                     gestureIn(lut_,
                               {lut_.plotX(), lut_.plotY(), lut_.plotX() + LUTDisplay::kWidth,
                                lut_.plotY() + LUTDisplay::kHeight},
                               r);
                 }},
                {"reset, save and load", [this](Rng&) {
                     // Three calls in one step, so nothing else the user does comes between the
                     // save and the load. The host may still cancel either dialog or hand the load
                     // another file.
                     lut_.resetToLinear();
                     lut_.saveToFile();
                     lut_.loadFromFile();
                 }}};
    }

    std::vector<Action> memoryActions() {
        using namespace dialogs::memstorage;
        return {click("image hold", memory_, ImageHold),
                slide("image", memory_, {ImageSlider}),
                click("retransmit", memory_, Retransmit),
                click("transmit", memory_, Transmit),
                click("refresh preview", memory_, RefreshPreview),
                click("erase", memory_, Erase),
                click("flash to file", memory_, FlashToFile),
                click("file to flash", memory_, FileToFlash),
                click("cancel transfer", memory_, CancelTransfer),
                {"cancel", [this](Rng&) { memory_.cancelTransfer(); }}};
    }

    std::vector<Action> loggerActions() {
        using namespace dialogs::logger;
        return {click("start logging", logger_, StartLogging),
                click("stop logging", logger_, StopLogging),
                click("clear messages", logger_, ClearMessages),
                click("save log", logger_, SaveLog),
                click("refresh devices", logger_, RefreshDevices),
                click("reset limit", logger_, ResetLimit),
                click("reset event sort", logger_, ResetEventSort),
                clickOneOf("filter", logger_,
                           {FilterReads, FilterWrites, FilterResets, FilterArrivals, FilterRemovals,
                            FilterErrors, FilterImages, RegOffsets}),
                typeNumber("message limit", logger_, MessageLimit, 3000),
                {"device row",
                 [this](Rng& r) {
                     if (toolkit::ListView* l = logger_.listView(DeviceList); l && l->rowCount() > 0)
                         driver_.clickListRow(logger_, DeviceList, static_cast<int>(r() % l->rowCount()));
                 }},
                {"event row",
                 [this](Rng& r) {
                     toolkit::ListView* l = logger_.listView(EventList);
                     if (!l) return;
                     if (r() % 3 == 0 && l->columnCount() > 0)
                         driver_.clickListHeader(logger_, EventList,
                                                 static_cast<int>(r() % l->columnCount()));
                     else if (l->rowCount() > 0)
                         driver_.clickListRow(logger_, EventList, static_cast<int>(r() % l->rowCount()));
                 }},
                click("error details", logger_, ErrorDetails),
                {"start, stop", [this](Rng&) {
                     logger_.startLogging();
                     // Lets the page handle what starting has posted before logging is stopped
                     // again. Without it, the stop would always come before the first message.
                     driver_.drain();
                     logger_.stopLogging();
                 }}};
    }

    std::vector<Action> busActions() {
        using namespace dialogs::bus;
        return {click("refresh", bus_, Refresh),
                {"load topology", [this](Rng&) { bus_.loadTopology(); }},
                {"read port errors", [this](Rng&) { bus_.readPortErrors(); }},
                {"info lines", [this](Rng&) { (void)bus_.infoLines(); }},
                {"click node", [this](Rng& r) {
                     // The position is taken from the drawing's frame, so most presses fall inside
                     // it and some hit a node.
                     if (toolkit::Control* frame = bus_.item(Frame)) gestureIn(bus_, frame->rect(), r);
                 }}};
    }

    std::vector<Action> phyActions() {
        using namespace dialogs::phy;
        // The page's only action of its own; the timer, monkey and mouse actions that add()
        // appends make up the rest.
        return {{"select group", [this](Rng& r) { selectTreeItem(phy_, Tree, r); }}};
    }

    std::vector<Action> versionActions() {
        using namespace dialogs::versionpage;
        return {clickOneOf("support link", version_, {KnowledgeBase, SupportTicket, Download, DeviceManager}),
                {"camera information", [this](Rng&) { (void)version_.cameraInformation(); }},
                {"software information", [this](Rng&) { (void)version_.softwareInformation(); }}};
    }

    // What the host itself does meanwhile: streams, binds the camera again, closes and opens the window.
    std::vector<Action> hostActions_ = {
        {"start stream", [this](Rng&) { settings::coreCall(&settings::CoreOps::StartLockLatest, &ctx_); }},
        {"stop stream", [this](Rng&) { settings::coreCall(&settings::CoreOps::Stop, &ctx_); }},
        {"initialise",
         [this](Rng&) {
             settings::coreCall(&settings::CoreOps::InitializeFromSerialNumber, &ctx_, kSerials[bound_]);
         }},
        {"reopen window",
         [this](Rng&) {
             if (sheet_.exists()) sheet_.destroy();
             // Messages of the old window are handled before the new one is created, so they
             // cannot reach it.
             driver_.drain();
             sheet_.create();
             sheet_.show(true);
         }},
        // As the GUI context binds a camera to its settings window: the pages bound and filed anew.
        {"bind camera",
         [this](Rng& r) {
             // The window goes first, so no page is on screen while its camera changes and its
             // place in the sheet is taken away.
             if (sheet_.exists()) sheet_.destroy();
             driver_.drain();
             // One time in four the pages move to the other camera, otherwise they are bound to
             // the same one again. Only this thread writes bound_, so the load and the store need
             // not be one atomic step.
             if (r() % 4 == 0) bound_ = 1 - bound_.load();
             settings::coreCall(&settings::CoreOps::InitializeFromSerialNumber, &ctx_, kSerials[bound_]);
             manager_.attachCamera(&ctx_);
             // From the last page to the first, because removing a page shifts the ones behind it.
             // Going upwards would skip every second page.
             for (int i = sheet_.pageCount() - 1; i >= 0; --i) sheet_.removeSettingsPage(i);
             auto* gui = static_cast<VistrelGUI*>(gui_);
             // The same steps and order as in add(), but pages_ itself and the counts stay as they
             // are, so page numbers such as current_ remain valid.
             for (PageUnderSoak& p : pages_) {
                 p.page->bindCamera(&ctx_, &manager_, gui);
                 p.page->initializePage(&ctx_, &manager_, gui);
                 sheet_.addSettingsPage(p.page);
             }
             sheet_.create();
             sheet_.show(true);
         }},
    };

    std::uint64_t seed_;
    Rng rng_;
    SoakHost host_;
    // Declared before the context and the pages, so the simulated bus exists when they are built
    // and is destroyed after them. The cameras stand in the order of kSerials.
    sim::TestBus bus_sim_{{"colour-f7", kSerials[0]}, {"mono-fixed", kSerials[1]}};
    ZYNCameraContext ctx_;
    toolkit::TestDriver driver_;
    GuiContext gui_ = nullptr;
    PropertyManager manager_;
    CGeneralDlgPage general_;
    CWhiteBalanceDlgPage whiteBalance_;
    CVisFormatDlgPage format_;
    CCustomImageDlgPage customImage_;
    COrbinaxDlgPage orbinax_;
    CVisExtendedDlgPage registers_;
    CAdvImagingDlgPage advanced_;
    CTriggerDlgPage trigger_;
    CLUTDlgPage lut_;
    CMemStorageDlgPage memory_;
    CLoggerDlgPage logger_;
    CBusDlgPage bus_;
    CPhyRegisters phy_;
    CVersionDlgPage version_;
    // Declared after the pages and so destroyed before them, while the page pointers it was given
    // still refer to live objects.
    CGUIPropertySheet sheet_;
    std::vector<PageUnderSoak> pages_;
    std::uint64_t actions_ = 0;
    std::uint64_t hostRuns_ = 0;
    std::uint64_t modals_ = 0;
    std::uint64_t faults_[kFaultKinds] = {};
    // Written under faultMutex_, but atomic because run() reads it without the mutex.
    std::atomic<bool> unplugged_[2] = {false, false};
    std::atomic<std::size_t> bound_{0};  // the camera the pages are bound to
    std::size_t current_ = 0;            // the page the user is on
    std::mutex faultMutex_;  // the fault state and its counts, when faults also come from a thread
    Clock::duration slowest_ = Clock::duration::zero();
    std::string slowestName_;
};

// The files the run writes stay in its own directory; the registry and the cameras' flash included.
const std::string& directoryOfRun() {
    // Made once, on the first call. The variables have to be set before a PageSoak is built, since
    // its members include the simulated cameras. No second thread is running yet at that point,
    // and setenv must not run beside a thread that reads the environment.
    static const std::string dir = [] {
        const std::string d = workDirectory();
        setenv("ZYN_REGISTRY_USER", (d + "/user.reg").c_str(), 1);
        setenv("ZYN_SIM_FLASH_DIR", d.c_str(), 1);
        return d;
    }();
    return dir;
}

}  // namespace

TEST(SoakPages, EveryPageUnderRandomFaultsStaysBoundedAndDocumented) {
    // The random default is computed even when the variable is set, and then not used.
    const std::uint64_t seed = envNumber("ZYN_SOAK_SEED", std::random_device{}());
    const auto budget = std::chrono::seconds(envNumber("ZYN_SOAK_SECONDS", 15));
    // Printed and flushed before the run starts, so the seed is in the output even if the run
    // crashes.
    std::printf("soak pages: seed %llu (ZYN_SOAK_SEED repeats it), budget %lld s\n",
                static_cast<unsigned long long>(seed), static_cast<long long>(budget.count()));
    std::fflush(stdout);
    const std::string& dir = directoryOfRun();
    {
        PageSoak soak(seed, dir);
        soak.run(budget);
        // Before the report and before the destructor, which would cancel a transfer that is still
        // running instead of letting it end.
        soak.settle();
        soak.report();
        EXPECT_GT(soak.actions(), 0u);
        // A page that was only brought to the front counts as run. With a very small budget a page
        // may not be drawn at all, and the check then fails.
        for (const auto& p : soak.pages())
            EXPECT_GT(p.runs, 0u) << p.name << " never ran (seed " << seed << ")";
    }
    // The block above has closed the window by now, so this covers the codes that came back during
    // the destructor, when step() no longer looks.
    for (const std::string& u : soak::CoreResults::takeUndocumented())
        ADD_FAILURE() << "closing the window: " << u << ", not a documented code (seed " << seed << ")";
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);  // dumps, tables and the cameras' flash
}
