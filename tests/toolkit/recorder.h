// A window that writes down every hook call, so tests compare what happened as text.
#pragma once

#include <string>
#include <vector>

#include "ui/toolkit/command.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/window.h"

// Flattens what a toolkit window is told into one ordered list of short strings, which a test
// compares with a literal vector. Commands, scrolls, timers, messages and mouse buttons go into
// the log in order of arrival, while creation, destruction and item drawing are kept in members of
// their own. A test acts, drains pending events and calls take(), which empties the log so that
// the next step starts from nothing.
class Recorder : public toolkit::Window {
  public:
    using Window::Window;

    std::vector<std::string> log;
    int inits = 0;
    int destroys = 0;
    std::vector<int> drawnItems;  // paints come when Qt decides: kept apart from the log
    bool logFocus = false;        // focus moves with most clicks; tests that look at it say so
    toolkit::ColourRef background = toolkit::Colour::rgb(255, 255, 255);

    // The exchange leaves an empty log behind, so each call returns just the entries since the
    // previous one.
    std::vector<std::string> take() { return std::exchange(log, {}); }

  protected:
    bool onInitDialog() override {
        ++inits;
        return true;
    }
    void onDestroy() override { ++destroys; }
    // Both paths end in the base class, so leaving a focus change out of the log does not keep it
    // from the window's normal handling.
    void onCommand(const toolkit::Command& c) override {
        const bool focus = c.code == toolkit::Notify::SetFocus || c.code == toolkit::Notify::KillFocus;
        if (focus && !logFocus) return Window::onCommand(c);
        // A negative row or column means there is none and is left out: id 24 with row 1 and
        // column -1 reads "SelectionChanged 24 row 1".
        log.push_back(name(c.code) + " " + std::to_string(c.id) +
                      (c.row >= 0 ? " row " + std::to_string(c.row) : "") +
                      (c.column >= 0 ? " col " + std::to_string(c.column) : ""));
        Window::onCommand(c);
    }
    void onScroll(int id, int position) override {
        log.push_back("Scroll " + std::to_string(id) + " " + std::to_string(position));
    }
    void onTimer(int id) override { log.push_back("Timer " + std::to_string(id)); }
    std::intptr_t onMessage(unsigned message, std::intptr_t w, std::intptr_t l) override {
        log.push_back("Message " + std::to_string(message) + " " + std::to_string(w) + " " +
                      std::to_string(l));
        return 1;
    }
    // Moves are dropped, and whatever is not Down is written as "Up".
    void onMouse(const toolkit::MouseEvent& m) override {
        if (m.kind == toolkit::MouseEvent::Kind::Move) return;
        log.push_back(std::string(m.kind == toolkit::MouseEvent::Kind::Down ? "Down " : "Up ") +
                      std::to_string(m.x) + "," + std::to_string(m.y));
    }
    void onPaint(toolkit::Painter& p) override { p.fillRect(clientRect(), background); }
    void onDrawItem(int id, toolkit::Painter& p, const toolkit::Rect& area) override {
        drawnItems.push_back(id);
        p.fillRect(area, toolkit::Colour::rgb(255, 0, 0));
    }

  private:
    static std::string name(toolkit::Notify n) {
        using toolkit::Notify;
        switch (n) {
            case Notify::Clicked:
                return "Clicked";
            case Notify::Changed:
                return "Changed";
            case Notify::SetFocus:
                return "SetFocus";
            case Notify::KillFocus:
                return "KillFocus";
            case Notify::SelectionChanged:
                return "SelectionChanged";
            case Notify::SelectionChanging:
                return "SelectionChanging";
            case Notify::ItemClicked:
                return "ItemClicked";
            case Notify::HeaderClicked:
                return "HeaderClicked";
            case Notify::DoubleClicked:
                return "DoubleClicked";
            case Notify::ItemExpanded:
                return "ItemExpanded";
            case Notify::ReturnPressed:
                return "ReturnPressed";
            case Notify::Scrolled:
                return "Scrolled";
        }
        // Reached only by a value with no case above, since each case returns.
        return "?";
    }
};
