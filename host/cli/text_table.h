// A table printed in aligned columns, for the listing and the summary.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cli {

class TextTable {
 public:
  explicit TextTable(std::vector<std::string> header) : m_header(std::move(header)) {}
  void add(std::vector<std::string> row) { m_rows.push_back(std::move(row)); }
  bool empty() const { return m_rows.empty(); }
  // Every line starts with the indent; columns are two spaces apart.
  void print(std::ostream& out, const std::string& indent = "") const;

 private:
  std::vector<std::string> m_header;
  std::vector<std::vector<std::string>> m_rows;
};

// A number in a short form that still tells 0.1 from 0.100001.
std::string formatNumber(double value);

}  // namespace cli
