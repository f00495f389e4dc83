// Creating and dropping the server reference.
#include <gtest/gtest.h>

#include "console/testing/form_harness.h"

namespace console {
namespace {

using testing::FormHarness;
using testing::HarnessOptions;
using Lines = std::vector<std::string>;

TEST(Connection, FormCreateHoldsOneReferenceToTheLocalServer) {
  FormHarness h;
  EXPECT_TRUE(h.Form().Connected());
  EXPECT_EQ(h.LocalCreations(), 1);
  // Two references: the harness's own reference to the fake and F's.
  EXPECT_EQ(h.Local().References(), 2u) << "the test's and F's";
  EXPECT_TRUE(h.Errors().empty());
}

TEST(Connection, AllocVostelTwiceCreatesOneObject) {
  FormHarness h;
  // The second click finds F held, so it creates nothing.
  h.Click("Button43");
  h.Click("Button43");
  EXPECT_EQ(h.LocalCreations(), 1);
  EXPECT_EQ(h.Local().References(), 2u);
}

TEST(Connection, VostelNilReleasesTheReferenceAndTwiceDoesNothing) {
  FormHarness h;
  // Reset drops F's reference, leaving only the harness's. A second Reset on an empty F reports
  // nothing, and Button43 then creates afresh.
  h.Click("Button42");
  EXPECT_FALSE(h.Form().Connected());
  EXPECT_EQ(h.Local().References(), 1u);
  h.Click("Button42");
  EXPECT_TRUE(h.Errors().empty());
  h.Click("Button43");
  EXPECT_EQ(h.LocalCreations(), 2);
  EXPECT_TRUE(h.Form().Connected());
}

TEST(Connection, AFailedStartShowsOneErrorBoxAndLeavesTheFormUsable) {
  HarnessOptions options;
  // Every local creation fails with this text until SucceedLocalCreation. FormCreate shows it
  // once, and each failing retry adds one more line.
  options.localFailure = "Class not registered, ClassID: {9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}";
  FormHarness h(options);
  EXPECT_EQ(h.Errors(), (Lines{"Class not registered, ClassID: {9FCBA6AD-F7A3-440D-BDD1-E7CC6C427282}"}));
  EXPECT_FALSE(h.Form().Connected());

  h.Click("Button43");
  EXPECT_EQ(h.Errors().size(), 2u) << "AllocVostel fails the same way";
  EXPECT_FALSE(h.Form().Connected());

  h.SucceedLocalCreation();
  h.Click("Button43");
  EXPECT_TRUE(h.Form().Connected());
  EXPECT_EQ(h.Errors().size(), 2u);
}

TEST(Connection, ASilentAbortShowsNothingAndTheNextClickWorks) {
  FormHarness h;
  // A silent-abort failure ends the handler with no error box, so the ShowMessageList after the
  // call never runs. Forget drops the stub so the next click succeeds.
  h.Local().On("SetDataReferinta", testing::Reply::Failure(com::kSilentAbortCode));
  h.Click("Button44");
  EXPECT_TRUE(h.Errors().empty());
  EXPECT_EQ(h.Local().CountOf("GetErori"), 0) << "the handler ended at the aborted call";
  h.Local().Forget("SetDataReferinta");
  h.Click("Button44");
  EXPECT_EQ(h.Local().CountOf("GetErori"), 1);
}

TEST(Connection, AFailureWithoutErrorInformationShowsTheSystemText) {
  FormHarness h;
  // A failure with no error information shows the system text for the HRESULT.
  h.Local().On("SetDataReferinta", testing::Reply::Failure(E_ACCESSDENIED));
  h.Click("Button44");
  EXPECT_EQ(h.Errors(), (Lines{"Access is denied."}));
}

TEST(Connection, TheReferenceIsReleasedWhenTheFormIsDestroyed) {
  com::ComPtr<testing::FakeServer> server;
  {
    FormHarness h;
    // Three references: the harness's, F's and this pointer's. After the harness and its form are
    // destroyed, only this pointer's reference remains.
    server = com::ComPtr<testing::FakeServer>(&h.Local());
    EXPECT_EQ(server->References(), 3u);
  }
  EXPECT_EQ(server->References(), 1u);
}

}  // namespace
}  // namespace console
