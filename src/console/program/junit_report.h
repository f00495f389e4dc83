// The JUnit-style XML report of a headless run (--report FILE), which CI
// systems read: one test suite for the script, one test case per assertion
// named after its line, with a <failure> for each assertion that did not
// hold and an <error> case when the run stopped at a line it could not run.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace console {

struct AssertionResult {
  int line = 0;
  std::string source;  // the "expect ..." line as written
  bool held = true;
  std::string expected;
  std::string got;
  double seconds = 0;  // from the previous assertion (or the start) to this one
};

struct RunReport {
  std::string file;                      // the script
  std::vector<AssertionResult> results;  // in script order
  // Set when the run stopped at a line it could not run.
  int errorLine = 0;
  std::string error;
  double seconds = 0;  // the whole run
};

// Writes the report as XML 1.0; texts are escaped, and characters XML cannot
// hold are written as \xNN.
void WriteJUnitReport(const RunReport& report, std::ostream& out);

}  // namespace console
