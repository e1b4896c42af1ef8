// zyncam: the command-line tool over the camera SDK and the 1394 driver. Every command, its
// arguments, help and examples are declared by the group functions below; a usage error names the
// argument and what it takes, and exits with 2; a failed command exits with 1.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <unistd.h>

#include "cli.h"
#include "clonecommand.h"
#include "drivercommands.h"
#include "eventlog.h"
#include "grabcommand.h"
#include "linuxfw/driverchoice.h"
#include "modelcommands.h"
#include "os/runtimedir.h"
#include "sdkcommands.h"
#include "servecommand.h"
#include "simcommands.h"

#ifndef ZYN_VERSION_TEXT
#define ZYN_VERSION_TEXT "0.0.0.0"
#endif

namespace {

constexpr int kUsageError = 2;

// The tool's version and the driver that answers.
std::string versionText() {
    const linuxfw::DriverChoice& choice = linuxfw::currentChoice();
    return std::string("zyncam ") + ZYN_VERSION_TEXT + "\n" + linuxfw::choiceLine(choice) +
           (choice.advice.empty() ? "" : "\n" + choice.advice);
}

// True the first time this shell session (the process's session) hears this line: a marker file
// per session and line in the user's runtime directory, made only when absent.
bool firstInSession(const std::string& line) {
    const std::string name = "zyncam-notice-" + std::to_string(getsid(0)) + "-" +
                             std::to_string(std::hash<std::string>{}(line));
    std::string path;
    if (os::RuntimeDirectory::objectPath("notice", name, path) != os::status::Success) return true;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno != EEXIST;
    ::close(fd);
    return true;
}

// Which driver answers, when it was not asked for by ZYN_DRIVER: under -v always, else once per
// shell session, never beside --json output. Nodes this user may not open, always, with the fix.
void reportDriver() {
    const linuxfw::DriverChoice& choice = linuxfw::currentChoice();
    const char* asked = std::getenv("ZYN_DRIVER");
    const bool chosen = asked && (std::strcmp(asked, "linux") == 0 || std::strcmp(asked, "sim") == 0);
    const std::string line = linuxfw::choiceLine(choice);
    if (cli::verbose() || (!chosen && !cli::json() && firstInSession(line)))
        std::fprintf(stderr, "zyncam: %s\n", line.c_str());
    for (const linuxfw::DeniedNode& node : choice.denied)
        std::fprintf(stderr, "zyncam: %s\n", linuxfw::permissionAdvice(node).c_str());
    if (!choice.advice.empty()) std::fprintf(stderr, "zyncam: %s\n", choice.advice.c_str());
}

// Lists of commands show each command's first line only; the command's own page has the rest.
class Formatter : public CLI::Formatter {
  public:
    std::string make_subcommand(const CLI::App* sub) const override {
        const std::string& text = sub->get_description();
        std::stringstream out;
        CLI::detail::format_help(out, sub->get_display_name(true), text.substr(0, text.find('\n')), column_width_);
        return out.str();
    }
};

void addHelpCommand(CLI::App& app) {
    auto topic = std::make_shared<std::string>();
    CLI::App* help = app.add_subcommand("help", "Shows the overview, or what one command does, with examples.");
    help->add_option("COMMAND", *topic, "the command to explain");
    help->footer("Examples:\n  zyncam help grab\n  zyncam grab --help");
    cli::onRun(*help, [&app, topic] {
        // Through the formatter: the apps' own help() would show the help command's page.
        const auto format = app.get_formatter();
        if (topic->empty()) {
            std::printf("%s", format->make_help(&app, "zyncam", CLI::AppFormatMode::Normal).c_str());
            return 0;
        }
        for (const CLI::App* command : app.get_subcommands({}))
            if (command->get_name() == *topic) {
                std::printf("%s", format->make_help(command, "zyncam " + *topic, CLI::AppFormatMode::Normal).c_str());
                return 0;
            }
        std::fprintf(stderr, "zyncam: help: no command '%s'; 'zyncam --help' lists them\n", topic->c_str());
        return kUsageError;
    });
}

void addVersionCommand(CLI::App& app) {
    CLI::App* version = app.add_subcommand("version", "Prints the tool's version.");
    cli::onRun(*version, [] {
        std::printf("%s\n", versionText().c_str());
        return 0;
    });
}

// The deepest command the line reached, for the usage hint of an error.
const CLI::App* reached(const CLI::App& app) {
    for (const CLI::App* sub : app.get_subcommands())
        if (sub->parsed()) return reached(*sub);
    return &app;
}

std::string commandPath(const CLI::App* command) {
    std::string path;
    for (; command && command->get_parent(); command = command->get_parent())
        path = " " + command->get_name() + path;
    return "zyncam" + path;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("zyncam: the command-line tool over the camera SDK and the 1394 driver.", "zyncam");
    app.footer("SERIAL is a camera's serial number; INDEX its place in the driver's device list, 0 first.\n"
               "'zyncam help COMMAND' or 'zyncam COMMAND --help' says what a command does, with examples.\n"
               "The cameras are the kernel's (/dev/fw*) when one holds an IIDC camera, else the simulated bus;\n"
               "ZYN_DRIVER=linux or ZYN_DRIVER=sim chooses (see docs/linux-firewire.md); which one answers is said\n"
               "once per shell session, and every time with -v. --json output is described in docs/cli.md.");
    app.set_version_flag("--version", versionText());
    bool verbose = false;
    app.add_flag("-v,--verbose", verbose, "say which driver answers every time (else once per shell session)");
    app.require_subcommand(0, 1);
    app.formatter(std::make_shared<Formatter>());
    addSdkCommands(app);
    addModelCommands(app);
    addGrabCommand(app);
    eventlog::addLogCommand(app);
    addDriverCommands(app);
    addSimCommands(app);
    addServeCommand(app);
    addCloneCommand(app);
    addHelpCommand(app);
    addVersionCommand(app);
    if (argc < 2) {
        std::printf("%s\n", versionText().c_str());
        return 0;
    }
    // Before any command but help, version and sim (which is about the simulated bus itself) runs:
    // which driver answers.
    app.parse_complete_callback([&app, &verbose] {
        cli::setVerbose(verbose);
        if (!app.got_subcommand("help") && !app.got_subcommand("version") && !app.got_subcommand("sim")) reportDriver();
    });
    // A misspelt command is named as such, also when --help follows it.
    if (argv[1][0] != '-') {
        bool known = false;
        for (const CLI::App* command : app.get_subcommands({})) known = known || command->get_name() == argv[1];
        if (!known) {
            std::fprintf(stderr, "zyncam: no command '%s'; 'zyncam --help' lists them\n", argv[1]);
            return kUsageError;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        const CLI::App* command = reached(app);
        const std::string path = commandPath(command);
        std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
        if (command == &app)
            std::fprintf(stderr, "'zyncam --help' lists the commands.\n");
        else
            std::fprintf(stderr, "'%s --help' says what it takes, with examples.\n", path.c_str());
        return kUsageError;
    }
    return cli::exitStatus();
}
