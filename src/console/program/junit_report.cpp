/*
 * Turns a RunReport into JUnit XML: a testsuites element holding one testsuite named after the
 * script file, with one testcase per assertion result, plus one more testcase carrying an error
 * element when the report holds a script error. Failures count the results that did not hold, and
 * the same counts string is written on both the suites and the suite element. Every report text
 * passes through Xml before it is written into an attribute or element text.
 */
#include "console/program/junit_report.h"

#include <cstdio>

namespace console {

namespace {

// Escapes the five XML special characters and writes other control characters (below 0x20 except
// tab, LF and CR, and 0x7F) as \xHH, e.g. byte 0x01 as "\x01". Reading bytes as unsigned char
// keeps bytes from 0x80 up, such as UTF-8, out of the below-0x20 test, so they are copied as they
// are.
std::string Xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// Three decimals, e.g. 0.0123 becomes "0.012".
std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", s);
  return text;
}

}  // namespace

void WriteJUnitReport(const RunReport& report, std::ostream& out) {
  size_t failures = 0;
  for (const AssertionResult& r : report.results) failures += !r.held;
  // E.g. 21 results with 4 not held and a script error give tests="22" failures="4" errors="1".
  const size_t errors = report.error.empty() ? 0 : 1;
  const size_t tests = report.results.size() + errors;
  const std::string counts = " tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) +
                             "\" errors=\"" + std::to_string(errors) + "\" time=\"" + Seconds(report.seconds) + "\"";
  const std::string file = Xml(report.file);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<testsuites name=\"vostelcl\"" << counts << ">\n"
      << "  <testsuite name=\"" << file << "\"" << counts << " skipped=\"0\">\n";
  for (const AssertionResult& r : report.results) {
    out << "    <testcase classname=\"" << file << "\" name=\"line " << r.line << ": " << Xml(r.source)
        << "\" file=\"" << file << "\" line=\"" << r.line << "\" time=\"" << Seconds(r.seconds) << "\"";
    if (r.held) {
      out << "/>\n";
      continue;
    }
    // The failure message holds "FILE:LINE: expected ..."; the element text holds the assertion's
    // source line, then what was expected and what was got.
    out << ">\n      <failure message=\"" << Xml(report.file + ":" + std::to_string(r.line) + ": expected " + r.expected)
        << "\" type=\"assertion\">" << Xml(report.file + ":" + std::to_string(r.line) + ": " + r.source)
        << "\nexpected: " << Xml(r.expected) << "\ngot: " << Xml(r.got) << "</failure>\n    </testcase>\n";
  }
  if (errors) {
    // The error testcase has no timing of its own and is written with time 0.000.
    out << "    <testcase classname=\"" << file << "\" name=\"line " << report.errorLine << ": script error\" file=\""
        << file << "\" line=\"" << report.errorLine << "\" time=\"0.000\">\n      <error message=\""
        << Xml(report.error) << "\" type=\"script\"/>\n    </testcase>\n";
  }
  out << "  </testsuite>\n</testsuites>\n";
}

}  // namespace console
