/*
 * Copies one value per call between a control and a variable passed by reference, so the same list
 * of calls serves both directions. The flag given at construction picks the branch: read the
 * control into the variable, or write the variable to the control. Numbers travel as text through
 * the C conversion functions, which do not throw on bad input. No call leaves state behind for the
 * next.
 */
#include "ui/toolkit/dataexchange.h"

#include <cstdlib>
#include <vector>

#include "ui/toolkit/combobox.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/slider.h"
#include "ui/toolkit/window.h"

namespace toolkit {

// Base 0 lets the prefix choose: "0x1F" gives 31, "010" gives 8. Values out of range clamp to the
// limits of long long.
long long DataExchange::parseInteger(const std::string& text) {
    // strtoll stops at the first character that is not part of a number and yields 0 for none.
    return std::strtoll(text.c_str(), nullptr, 0);
}

double DataExchange::parseReal(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

void DataExchange::text(int id, std::string& value) {
    Control* c = window_.item(id);
    if (!c) return;
    if (saving_)
        value = c->text();
    else
        c->setText(value);
}

void DataExchange::integer(int id, int& value) {
    Control* c = window_.item(id);
    if (!c) return;
    if (saving_)
        value = static_cast<int>(std::strtol(c->text().c_str(), nullptr, 10));
    else
        c->setText(std::to_string(value));
}

// The cast keeps the low 32 bits, so "-1" is saved as 4294967295.
void DataExchange::unsignedInteger(int id, std::uint32_t& value) {
    Control* c = window_.item(id);
    if (!c) return;
    if (saving_)
        value = static_cast<std::uint32_t>(std::strtoull(c->text().c_str(), nullptr, 0));
    else
        c->setText(std::to_string(value));
}

// Loading writes six decimals: 0.1234567 becomes "0.123457", and a later save reads that back.
void DataExchange::real(int id, double& value) {
    Control* c = window_.item(id);
    if (!c) return;
    if (saving_)
        value = parseReal(c->text());
    else
        c->setText(std::to_string(value));
}

void DataExchange::check(int id, bool& value) {
    Control* c = window_.item(id);
    if (!c) return;
    if (saving_)
        value = c->isChecked();
    else
        c->setChecked(value);
}

void DataExchange::radio(int firstId, int& value) {
    // The group is the run of radio buttons in template order that starts with firstId.
    const auto& controls = window_.dialogTemplate().controls;
    std::vector<int> ids;
    bool started = false;
    int group = 0;
    for (const ControlTemplate& t : controls) {
        if (t.kind != ControlKind::RadioButton) continue;
        if (!started && t.id == firstId) {
            started = true;
            group = t.radioGroup;
        }
        if (started) {
            // A change of group ends the run: buttons 10, 11, 12 in groups 1, 1, 2 give {10, 11}
            // for firstId 10.
            if (t.radioGroup != group) break;
            ids.push_back(t.id);
        }
    }
    // An unknown firstId leaves value untouched, even when saving.
    if (ids.empty()) return;
    if (saving_) {
        value = -1;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // A missing button still takes up its index, so later ones keep their numbers.
            Control* c = window_.item(ids[i]);
            if (c && c->isChecked()) {
                value = static_cast<int>(i);
                break;
            }
        }
    } else {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (Control* c = window_.item(ids[i])) c->setChecked(static_cast<int>(i) == value);
        }
    }
}

void DataExchange::comboIndex(int id, int& value) {
    ComboBox* c = window_.combo(id);
    if (!c) return;
    if (saving_)
        value = c->current();
    else
        c->setCurrent(value);
}

void DataExchange::sliderPosition(int id, int& value) {
    Slider* s = window_.slider(id);
    if (!s) return;
    if (saving_)
        value = s->position();
    else
        s->setPosition(value);
}

}  // namespace toolkit
