#include "resources/dialogs/dialogs.h"

namespace dialogs {

using toolkit::ControlKind;
namespace style = toolkit::style;
using namespace versionpage;

const toolkit::DialogTemplate kVersionDlgPage(
    8015, "Info/Support", {300, 262},
    {
        {0, ControlKind::GroupBox, "Camera Information", {4, 2, 296, 78}},
        {CameraInformation, ControlKind::Edit, "", {10, 12, 290, 74}, style::ReadOnly | style::MultiLine},
        {0, ControlKind::GroupBox, "Software Information", {4, 80, 296, 156}},
        {SoftwareInformation, ControlKind::Edit, "", {10, 90, 290, 152}, style::ReadOnly | style::MultiLine},

        {0, ControlKind::GroupBox, "Technical Support", {4, 158, 296, 258}},
        {0, ControlKind::StaticText,
         "Answers to the most common questions can be found in our online Knowledge Base.",
         {10, 167, 290, 176}, style::Centred},
        {KnowledgeBase, ControlKind::PushButton, "Access our online Knowledge Base", {80, 177, 220, 190}},
        {0, ControlKind::StaticText,
         "If you can not find an answer to your question on our web site, please feel free to create a support "
         "ticket",
         {10, 193, 290, 202}, style::Centred},
        {SupportTicket, ControlKind::PushButton, "Create a support ticket", {80, 203, 220, 216}},
        {0, ControlKind::StaticText,
         "Check the download section of the web site for the latest features and updates.", {10, 219, 290, 228},
         style::Centred},
        {Download, ControlKind::PushButton, "Download the latest software from the web", {80, 229, 220, 242}},
        {DeviceManager, ControlKind::PushButton, "Open Device Manager", {80, 244, 220, 256}},
    });

}  // namespace dialogs
