// Screens as pictures: a rectangle of a screen dump, or of the screen as it is, read
// back as rows of glyphs (UTF-8) or of attributes, so that a test can write the small
// screen it expects inline, one string a row.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <tesk/host/base/dump.h>
#include <tesk/text/cp437.h>

namespace tesk::testscreen {

using Rows = std::vector<std::string>;

namespace detail {

// The dump's lines after its header: the glyph rows, then the attribute rows.
inline std::vector<std::string> lines(const std::string& dump) {
    std::vector<std::string> out;
    std::istringstream in(dump);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// The dump's rows, from "mode M, ROWSxCOLUMNS, ..." in its header.
inline int rowcount(const std::string& dump) {
    unsigned mode = 0, rows = 0, columns = 0;
    if (std::sscanf(dump.c_str(), "mode %u, %ux%u", &mode, &rows, &columns) != 3) return 0;
    return int(rows);
}

}  // namespace detail

// Rows written as a picture in a raw string: one line a row, the line break after
// the opening R"( and the one before the closing )" left out.
inline Rows picture(const std::string& text) {
    Rows out;
    std::istringstream in(text.substr(text.starts_with('\n') ? 1 : 0));
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// The header line: mode, size, cursor.
inline std::string header(const std::string& dump) { return dump.substr(0, dump.find('\n')); }

// Rows top to bottom, columns left to right, both inclusive, of a dump's glyphs.
inline Rows glyphrows(const std::string& dump, int top, int left, int bottom, int right) {
    const std::vector<std::string> lines = detail::lines(dump);
    Rows out;
    for (int r = top; r <= bottom && r < int(lines.size()); r++) {
        const std::string& line = lines[size_t(r)];
        std::string row;
        size_t at = 0;
        for (int c = 0; c <= right && at < line.size(); c++) {
            const size_t from = at;
            getutf8(line, at);
            if (c >= left) row += line.substr(from, at - from);
        }
        out.push_back(row);
    }
    return out;
}

// The same rectangle of a dump's attributes, two hex digits a cell.
inline Rows attrrows(const std::string& dump, int top, int left, int bottom, int right) {
    const std::vector<std::string> lines = detail::lines(dump);
    const int rows = detail::rowcount(dump);
    Rows out;
    for (int r = top; r <= bottom && rows + r < int(lines.size()); r++)
        out.push_back(lines[size_t(rows + r)].substr(size_t(left) * 2, size_t(right - left + 1) * 2));
    return out;
}

// count cells of one row, from col.
inline std::string glyphrow(const std::string& dump, int row, int col, int count) {
    return glyphrows(dump, row, col, row, col + count - 1).at(0);
}
inline std::string attrrow(const std::string& dump, int row, int col, int count) {
    return attrrows(dump, row, col, row, col + count - 1).at(0);
}

// The screen as it is now.
inline Rows glyphrows(int top, int left, int bottom, int right) {
    return glyphrows(screendump(), top, left, bottom, right);
}
inline Rows attrrows(int top, int left, int bottom, int right) {
    return attrrows(screendump(), top, left, bottom, right);
}

// n cells of one attribute, as attrrows writes them.
inline std::string attrs(int attr, int n) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", attr & 0xFF);
    std::string s;
    for (int i = 0; i < n; i++) s += two;
    return s;
}

}  // namespace tesk::testscreen
