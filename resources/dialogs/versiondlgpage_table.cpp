#include "resources/dialogs/dialogs.h"

namespace dialogs {

using toolkit::ControlKind;
namespace style = toolkit::style;
using namespace versionpage;

// Wide enough for the longest support text on one centred line.
const toolkit::DialogTemplate kVersionDlgPage(
    8015, "Info/Support", {350, 330},
    {
        {0, ControlKind::GroupBox, "Camera Information", {4, 4, 346, 100}},
        {CameraInformation, ControlKind::Edit, "", {10, 16, 340, 96}, style::ReadOnly | style::MultiLine},
        {0, ControlKind::GroupBox, "Software Information", {4, 104, 346, 200}},
        {SoftwareInformation, ControlKind::Edit, "", {10, 116, 340, 196},
         style::ReadOnly | style::MultiLine | style::NoWrap},

        {0, ControlKind::GroupBox, "Technical Support", {4, 204, 346, 326}},
        {0,
         ControlKind::StaticText,
         "Answers to the most common questions can be found in our online Knowledge Base.",
         {6, 216, 344, 225},
         style::Centred},
        {KnowledgeBase, ControlKind::PushButton, "Access our online Knowledge Base", {95, 227, 255, 241}},
        {0,
         ControlKind::StaticText,
         "If you can not find an answer to your question on our web site, please feel free to create a "
         "support "
         "ticket",
         {6, 245, 344, 254},
         style::Centred},
        {SupportTicket, ControlKind::PushButton, "Create a support ticket", {95, 256, 255, 270}},
        {0,
         ControlKind::StaticText,
         "Check the download section of the web site for the latest features and updates.",
         {6, 274, 344, 283},
         style::Centred},
        {Download, ControlKind::PushButton, "Download the latest software from the web", {95, 285, 255, 299}},
        {DeviceManager, ControlKind::PushButton, "Open Device Manager", {95, 306, 255, 320}},
    });

}  // namespace dialogs
