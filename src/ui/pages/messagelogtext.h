// How the logging page shows and saves a bus event record: the event list's columns, its colours and
// sort keys, the details pane and the comma-separated log lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <zyn/vistrel.h>

class MessageLogText {
  public:
    static constexpr const char* kCsvFileName = "ZYNMessageLog.csv";
    static constexpr std::size_t kCsvFields = 14;

    // "RESET" to "WRBLOCK"; empty above WRBLOCK.
    static const char* kindName(std::uint32_t kind);
    // "0x%04X" of the low 16 bits, or "0x%08X" of all 32 with full offsets.
    static std::string offsetText(std::uint32_t offset, bool fullOffsets);
    static std::string timeText(const BusEventTime& time);  // "%02d:%02d.%02d.%03d"

    // The event list's four columns: "Event", "Serial#", "Param", "Value".
    static std::array<std::string, 4> columns(const BusEventRecord& record, bool fullOffsets);
    // Text colour as 0x00BBGGRR.
    static std::uint32_t colour(const BusEventRecord& record);
    // The ascending sort key of column 0 to 3.
    static std::uint32_t sortKey(const BusEventRecord& record, int column);

    // The details pane: 8584, 8585, 8587, 8588, 8586 in this order (first line left and right,
    // second line left and right, third line). errorDetails: the record is an ERROR.
    struct Details {
        std::array<std::string, 5> lines;
        bool errorDetails = false;
    };
    static Details details(const BusEventRecord& record, bool fullOffsets);

    // The log file: a header of the 14 field names and one line per record; each line ends in CR LF.
    // Fields holding commas, quotes or line breaks are quoted, with quotes doubled.
    static std::array<std::string, kCsvFields> csvFields(const BusEventRecord& record, bool fullOffsets);
    static std::string csvLine(const std::array<std::string, kCsvFields>& fields);
    static std::string csvHeader();
    static std::string csvField(const std::string& text);
    // False when the file cannot be created (nothing is written then).
    static bool writeCsv(const std::string& path, const std::vector<const BusEventRecord*>& rows,
                         bool fullOffsets);
};
