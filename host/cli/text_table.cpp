/*
 * Lays out text rows in columns by measuring all cells before writing any, and shortens numbers
 * for them.
 */
#include "text_table.h"

#include <algorithm>
#include <cstdio>

namespace cli {

void TextTable::print(std::ostream& out, const std::string& indent) const {
  std::vector<size_t> widths(m_header.size(), 0);
  auto measure = [&](const std::vector<std::string>& row) {
    // A row may have more cells than the header.
    if (row.size() > widths.size()) widths.resize(row.size(), 0);
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  };
  measure(m_header);
  for (const auto& row : m_rows) measure(row);
  auto line = [&](const std::vector<std::string>& row) {
    std::string text = indent;
    for (size_t c = 0; c < row.size(); ++c) {
      text += row[c];
      // A 3-byte cell in a 5-byte column gets 4 spaces; the last cell gets none.
      if (c + 1 < row.size()) text += std::string(widths[c] - row[c].size() + 2, ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out << text << '\n';
  };
  line(m_header);
  for (const auto& row : m_rows) line(row);
}

// Six significant digits, so 0.1000001 prints as 0.1.
std::string formatNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace cli
