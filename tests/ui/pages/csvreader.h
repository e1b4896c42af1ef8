// A small RFC 4180 reader for the log file tests: quoted fields with doubled quotes, commas and line
// breaks inside quotes, CR LF or LF between records.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pagestest {

// Goes through the text once, growing a field, then a row, then the list of rows, with one flag
// for being inside quotes. A final line break adds no extra row, but a blank line between records
// gives a row with one empty field.
inline std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // This has to come before the test for a closing quote, or the first quote of a pair
            // would end the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
            any = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // Keeps a last record that has no line break, even when its only field is an empty quoted one.
    if (any) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

inline std::string readFile(const std::string& path) {
    // Binary mode keeps CR LF pairs as they are in the file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace pagestest
