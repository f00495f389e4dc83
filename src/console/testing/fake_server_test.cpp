// The fake server answers as programmed and logs what it was sent.
#include "console/testing/fake_server.h"

#include <gtest/gtest.h>

namespace console::testing {
namespace {

// Tests of FakeServer check four behaviours: replies queued for an operation are served in order
// and the last one repeats, and a failure reply returns its HRESULT with its text as the error
// message and leaves outputs empty. Unprogrammed operations return S_OK with zeroed or emptied
// outputs, while programming an unknown operation name throws. A reply action can read inputs and
// write outputs through the call frame.
TEST(FakeServer, QueuedRepliesAreUsedInOrderAndTheLastRepeats) {
  auto server = FakeServer::Create();
  server->On("SetNumeFirma", Reply().Long("Status", 1)).On("SetNumeFirma", Reply().Long(1, 0));
  LONG status = -1;
  com::Bstr firma("Alfa SA");
  // Three calls against two queued replies: the first reads 1, the second 0, and the third reuses
  // the last reply, so 0 again.
  for (LONG expected : {1, 0, 0}) {
    ASSERT_EQ(server->SetNumeFirma(firma.Get(), &status), S_OK);
    EXPECT_EQ(status, expected);
  }
  EXPECT_EQ(server->CountOf("SetNumeFirma"), 3);
  // Inputs are logged as text, with a string argument in double quotes.
  EXPECT_EQ(server->Last("SetNumeFirma").ins, (std::vector<std::string>{"\"Alfa SA\""}));
}

TEST(FakeServer, AFailureCarriesItsDescriptionAndEmptyOuts) {
  auto server = FakeServer::Create();
  server->On("GetFirme", Reply::Failure(E_FAIL, "Baza de date inaccesibila"));
  com::Variant firme;
  HRESULT hr = server->GetFirme(firme.Out());
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(firme.vt(), VT_EMPTY);
  EXPECT_EQ(com::OleErrorMessage(hr), "Baza de date inaccesibila");
}

TEST(FakeServer, UnprogrammedOperationsAnswerZeroAndEmpty) {
  auto server = FakeServer::Create();
  LONG status = 7;
  // Both outputs start non-empty (7 and "stale"), so the checks show the fake overwrites them
  // rather than leaving them as they were.
  com::Variant list("stale");
  ASSERT_EQ(server->GetParteneri(&status, list.Out()), S_OK);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(list.vt(), VT_EMPTY);
  EXPECT_THROW(server->On("NoSuchOperation", Reply()), std::invalid_argument);
}

TEST(FakeServer, AnActionSeesTheFrame) {
  auto server = FakeServer::Create();
  server->On("GetLuni", Reply().Do([](vostel::CallFrame& frame) {
    // Frame index 0 is the firm input and 1 the output variant, so "Alfa" comes back as
    // "Alfa/2011".
    frame.SetVariant(1, &StringArray({frame.Text(0) + "/2011"}).Get());
    return S_OK;
  }));
  com::Bstr firma("Alfa");
  com::Variant luni;
  ASSERT_EQ(server->GetLuni(firma.Get(), luni.Out()), S_OK);
  EXPECT_EQ(com::ReadTextList(luni.Get()), (std::vector<std::string>{"Alfa/2011"}));
}

}  // namespace
}  // namespace console::testing
