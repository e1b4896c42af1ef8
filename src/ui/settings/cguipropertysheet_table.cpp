// Page classes and where the settings tree files them. The last three are pages of other camera
// families; they are still recognised.
#include <cstring>

#include "ui/settings/cguipropertysheet.h"

namespace {
// The first string must equal what the page's runtimeClassName() returns, letter for letter; a
// renamed class needs its row changed too. The category is used as an index into the sheet's three
// headings, so it must be one of the enum's values.
const CGUIPropertySheet::Classification kPageClasses[] = {
    {"CGeneralDlgPage", CGUIPropertySheet::Simple, "General Settings"},
    {"CVisFormatDlgPage", CGUIPropertySheet::Simple, "Format/Frame Rate"},
    {"CVersionDlgPage", CGUIPropertySheet::Simple, "Info/Support"},
    {"CWhiteBalanceDlgPage", CGUIPropertySheet::Simple, "White Balance/Color"},
    {"CBusDlgPage", CGUIPropertySheet::Bus, "Topology"},
    {"CLoggerDlgPage", CGUIPropertySheet::Bus, "Message Logging"},
    {"CPhyRegisters", CGUIPropertySheet::Bus, "Phy Registers"},
    {"CLUTDlgPage", CGUIPropertySheet::Advanced, "Look Up Table"},
    {"CTriggerDlgPage", CGUIPropertySheet::Advanced, "GPIO/Trigger"},
    {"CCustomImageDlgPage", CGUIPropertySheet::Advanced, "Custom Image / Fmt 7"},
    {"CVisExtendedDlgPage", CGUIPropertySheet::Advanced, "Registers"},
    {"CAdvImagingDlgPage", CGUIPropertySheet::Advanced, "Advanced Features"},
    {"CMemStorageDlgPage", CGUIPropertySheet::Advanced, "Memory Storage"},
    {"CTrivantelExtendedDlgPage", CGUIPropertySheet::Advanced, "Trivantel Extended"},
    {"COrbinaxFeaturesDlgPage", CGUIPropertySheet::Advanced, "Independent Features"},
    {"COrbinaxMiscDlgPage", CGUIPropertySheet::Advanced, "Custom Settings"},
};
}  // namespace

// Returns the first row whose name matches. A null name matches no row and, like a name not
// listed, gets the fallback, so a page that keeps the base class's "GuiLibPropPage" appears as
// "Unknown Page" under Advanced.
CGUIPropertySheet::Classification CGUIPropertySheet::classify(const char* className) {
    for (const Classification& c : kPageClasses) {
        if (className && std::strcmp(c.className, className) == 0) return c;
    }
    return {className, Advanced, "Unknown Page"};
}
