#include "resources/dialogs/dialogs.h"

namespace dialogs {

using toolkit::ControlKind;
namespace style = toolkit::style;
using namespace versioninfo;

// The left 120 pixels or so stay free for the picture strip made at run time (10, 10)-(113, 360).
const toolkit::DialogTemplate kVersionInfoDlg(
    7006, "ZYN Version Info", {360, 240},
    {
        {Text, ControlKind::Edit, "", {80, 7, 353, 212}, style::ReadOnly | style::MultiLine | style::NoWrap},
        {1, ControlKind::DefaultPushButton, "OK", {296, 218, 353, 233}},
    });

}  // namespace dialogs
