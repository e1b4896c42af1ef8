/*
 * Lays out the Message Logging page as one constant table: devices on top, received events and
 * their details on the left, filters, limit and start/stop buttons on the right. The starting
 * state is that of an idle logger, with Start Logging enabled, Stop Logging disabled and the
 * counters empty. Later changes of state have to be made on the live controls, through the ids
 * given here.
 */
#include "resources/dialogs/dialogs.h"

namespace dialogs {

using toolkit::ControlKind;
namespace style = toolkit::style;
using namespace logger;

// Each of the seven message kinds has a filter box and a read-only counter on the same line, 12
// units apart from 96 to 168; a new kind needs both, and the next line at 180 would run into Reg.
// Offsets and Save Log. Reg. Offsets stands among the filters but has no counter. Error Details
// starts hidden because it covers the right end of the third detail field, 200..264 of 10..264, so
// showing it hides part of that text. The device list alone has NoSortHeader, and the event list
// alone is limited to a single selection.
const toolkit::DialogTemplate kLoggerPage(
    7034, "Message Logging", {420, 300},
    {
        {0, ControlKind::GroupBox, "Devices", {4, 2, 416, 84}},
        {DeviceList, ControlKind::ListView, "", {10, 12, 410, 64}, style::NoSortHeader},
        {0,
         ControlKind::StaticText,
         "Select a device and click 'Start Logging' to receive messages.",
         {10, 68, 260, 78}},
        {ResetEventSort, ControlKind::PushButton, "Reset Event Sort", {270, 66, 338, 80}},
        {RefreshDevices, ControlKind::PushButton, "Refresh Devices", {342, 66, 410, 80}},

        {0, ControlKind::GroupBox, "Events", {4, 86, 270, 226}},
        {EventList, ControlKind::ListView, "", {10, 96, 264, 206}, style::SingleSelection},
        // Records the senders dropped because the page read them too slowly.
        {0, ControlKind::StaticText, "Lost Messages:", {10, 211, 80, 220}},
        {CountLost, ControlKind::Edit, "", {82, 209, 140, 220}, style::ReadOnly},

        {0, ControlKind::GroupBox, "Message Filters", {274, 86, 416, 206}},
        {FilterReads, ControlKind::CheckBox, "Reads", {280, 96, 350, 106}},
        {CountReads, ControlKind::Edit, "", {352, 96, 410, 106}, style::ReadOnly},
        {FilterWrites, ControlKind::CheckBox, "Writes", {280, 108, 350, 118}},
        {CountWrites, ControlKind::Edit, "", {352, 108, 410, 118}, style::ReadOnly},
        {FilterResets, ControlKind::CheckBox, "Bus Resets", {280, 120, 350, 130}},
        {CountResets, ControlKind::Edit, "", {352, 120, 410, 130}, style::ReadOnly},
        {FilterArrivals, ControlKind::CheckBox, "Arrivals", {280, 132, 350, 142}},
        {CountArrivals, ControlKind::Edit, "", {352, 132, 410, 142}, style::ReadOnly},
        {FilterRemovals, ControlKind::CheckBox, "Removals", {280, 144, 350, 154}},
        {CountRemovals, ControlKind::Edit, "", {352, 144, 410, 154}, style::ReadOnly},
        {FilterErrors, ControlKind::CheckBox, "Bus Errors", {280, 156, 350, 166}},
        {CountErrors, ControlKind::Edit, "", {352, 156, 410, 166}, style::ReadOnly},
        {FilterImages, ControlKind::CheckBox, "Images", {280, 168, 350, 178}},
        {CountImages, ControlKind::Edit, "", {352, 168, 410, 178}, style::ReadOnly},
        {RegOffsets, ControlKind::CheckBox, "Reg. Offsets", {280, 184, 350, 194}},
        {SaveLog, ControlKind::PushButton, "Save Log", {352, 182, 410, 196}},
        {0, ControlKind::StaticText, "Total Logged Messages:", {276, 210, 370, 220}},
        {CountTotal, ControlKind::Edit, "", {372, 208, 410, 220}, style::ReadOnly},

        {0, ControlKind::GroupBox, "Details", {4, 228, 270, 296}},
        {DetailFirstLeft, ControlKind::Edit, "", {10, 238, 136, 250}, style::ReadOnly},
        {DetailFirstRight, ControlKind::Edit, "", {138, 238, 264, 250}, style::ReadOnly},
        {DetailSecondLeft, ControlKind::Edit, "", {10, 254, 136, 266}, style::ReadOnly},
        {DetailSecondRight, ControlKind::Edit, "", {138, 254, 264, 266}, style::ReadOnly},
        {DetailThird, ControlKind::Edit, "", {10, 270, 264, 282}, style::ReadOnly},
        {ErrorDetails, ControlKind::PushButton, "Error Details", {200, 270, 264, 284}, style::Hidden},

        {0, ControlKind::GroupBox, "Message Limit", {274, 228, 416, 258}},
        {MessageLimit, ControlKind::Edit, "", {280, 240, 330, 252}, style::Number},
        {RingSize, ControlKind::Edit, "", {332, 240, 368, 252}, style::ReadOnly},
        {ResetLimit, ControlKind::PushButton, "Reset Limit", {370, 239, 410, 253}},
        {StartLogging, ControlKind::PushButton, "Start Logging", {276, 264, 344, 278}},
        {ClearMessages, ControlKind::PushButton, "Clear Messages", {348, 264, 414, 278}},
        {StopLogging, ControlKind::PushButton, "Stop Logging", {276, 282, 344, 296}, style::Disabled},
    });

}  // namespace dialogs
