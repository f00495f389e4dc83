// The JUnit report: counts, one case per assertion with its line, failures
// with expected and got, the error case, and texts XML cannot hold as such.
#include "console/program/junit_report.h"

#include <gtest/gtest.h>

#include <sstream>

namespace console {
namespace {

// The expected XML traces one report through the counts: tests is 3 (the two assertions plus the
// error case), failures is 1 (the assertion that did not hold), and errors is 1 because errorLine
// is set. Times print with three decimals, so 0.25 becomes "0.250".
TEST(JUnitReport, OneCasePerAssertionWithFailuresAndTheStoppingError) {
  RunReport report;
  report.file = "road<1>.vscript";
  report.results = {
      {3, "expect panel lines 2", true, "2 lines", "2 lines", 0.25},
      {7, "expect message is A & \"B\"", false, "\"A & \\\"B\\\"\"", "\"x\x01y\"", 0.5},
  };
  report.errorLine = 9;
  report.error = "road<1>.vscript:9: no item \"Nobody\" in LFirme";
  report.seconds = 1.25;
  std::ostringstream xml;
  WriteJUnitReport(report, xml);
  EXPECT_EQ(xml.str(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites name=\"vostelcl\" tests=\"3\" failures=\"1\" errors=\"1\" time=\"1.250\">\n"
            "  <testsuite name=\"road&lt;1&gt;.vscript\" tests=\"3\" failures=\"1\" errors=\"1\" time=\"1.250\" "
            "skipped=\"0\">\n"
            "    <testcase classname=\"road&lt;1&gt;.vscript\" name=\"line 3: expect panel lines 2\" "
            "file=\"road&lt;1&gt;.vscript\" line=\"3\" time=\"0.250\"/>\n"
            "    <testcase classname=\"road&lt;1&gt;.vscript\" name=\"line 7: expect message is A &amp; &quot;B&quot;\" "
            "file=\"road&lt;1&gt;.vscript\" line=\"7\" time=\"0.500\">\n"
            "      <failure message=\"road&lt;1&gt;.vscript:7: expected &quot;A &amp; \\&quot;B\\&quot;&quot;\" "
            "type=\"assertion\">road&lt;1&gt;.vscript:7: expect message is A &amp; &quot;B&quot;\n"
            "expected: &quot;A &amp; \\&quot;B\\&quot;&quot;\n"
            "got: &quot;x\\x01y&quot;</failure>\n"
            "    </testcase>\n"
            "    <testcase classname=\"road&lt;1&gt;.vscript\" name=\"line 9: script error\" "
            "file=\"road&lt;1&gt;.vscript\" line=\"9\" time=\"0.000\">\n"
            "      <error message=\"road&lt;1&gt;.vscript:9: no item &quot;Nobody&quot; in LFirme\" type=\"script\"/>\n"
            "    </testcase>\n"
            "  </testsuite>\n"
            "</testsuites>\n");
}

}  // namespace
}  // namespace console
