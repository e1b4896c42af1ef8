/*
 * Supplies neutral answers for what the sheet asks of its active page, so a page overrides only
 * what it supports: by default no image is taken in, nothing is drawn and no selection exists. The
 * helpers reach the sheet, the message box and the page's controls.
 */
#include "ui/graph/graphproppage.h"

#include "ui/toolkit/control.h"
#include "ui/toolkit/messagebox.h"
#include "ui/toolkit/propertysheet.h"
#include "ui/toolkit/services.h"

namespace graph {

GraphPropPage::GraphPropPage(toolkit::DialogTemplate dialogTemplate)
    : PropertyPage(std::move(dialogTemplate)) {}

GraphPropPage::~GraphPropPage() = default;

bool GraphPropPage::ProcessImage(ZYNCameraContext*, const ImageRecord*) {
    return false;
}
void GraphPropPage::UpdateStatistics(int, int) {}
void GraphPropPage::OnPageChanging() {}
void GraphPropPage::ResetData() {}
bool GraphPropPage::GetGraphData(int, int, GraphData&) {
    return false;
}
int GraphPropPage::PositionFromFraction(double) {
    return -1;
}
std::string GraphPropPage::GetXAxisTitle() const {
    return xTitle_;
}
std::string GraphPropPage::GetYAxisTitle() const {
    return yTitle_;
}

// The posted message returns through the sheet's onMessage to whichever page is active by then,
// not necessarily this one. Without a sheet the request is dropped.
void GraphPropPage::requestProcessImage() {
    if (toolkit::PropertySheet* s = sheet()) s->postMessage(kProcessImageMessage);
}

void GraphPropPage::showError(const std::string& text) {
    toolkit::Question q;
    q.text = text;
    q.title = "ZYN Image Utility";
    q.buttons = toolkit::Buttons::Ok;
    q.icon = toolkit::Icon::Error;
    toolkit::Services::messageBox().ask(widget(), q);
}

// A control that does not exist reads as unchecked, and the two setters below ignore it.
bool GraphPropPage::checked(int id) const {
    const toolkit::Control* c = item(id);
    return c && c->isChecked();
}

void GraphPropPage::setChecked(int id, bool on) {
    if (toolkit::Control* c = item(id)) c->setChecked(on);
}

void GraphPropPage::setEnabled(int id, bool on) {
    if (toolkit::Control* c = item(id)) c->setEnabled(on);
}

}  // namespace graph
