/*
 * Splits the Phy Registers page into a tree on the left and a single-selection list on the right,
 * 6 units apart.
 */
#include "resources/dialogs/dialogs.h"

namespace dialogs {

using toolkit::ControlKind;
namespace style = toolkit::style;
using namespace phy;

const toolkit::DialogTemplate kPhyPage(
    8365, "Phy Registers", {420, 300},
    {
        {Tree, ControlKind::Tree, "", {4, 4, 200, 296}, style::TreeLines},
        {Fields, ControlKind::ListView, "", {206, 4, 416, 296}, style::NoSortHeader | style::SingleSelection},
    });

}  // namespace dialogs
