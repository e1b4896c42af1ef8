/*
 * Lays out the settings window's bus topology page: an owner-drawn frame above a Refresh button
 * and its explanatory note.
 */
#include "resources/dialogs/dialogs.h"

namespace dialogs {

using toolkit::ControlKind;
namespace style = toolkit::style;
using namespace bus;

// The note starts hidden, so its text appears only once other code shows it.
const toolkit::DialogTemplate kBusPage(
    8366, "1394 Bus Topology", {420, 300},
    {
        {Frame, ControlKind::OwnerDraw, "", {4, 4, 416, 250}, style::Border},
        {Refresh, ControlKind::PushButton, "Refresh", {4, 280, 64, 294}},
        {RefreshNote,
         ControlKind::StaticText,
         "* Refreshing will reset the Port Error count.\nSelecting the nodes instead will update all "
         "stats\nwithout "
         "reconstructing the topology.",
         {70, 268, 416, 296},
         style::Hidden},
    });

}  // namespace dialogs
