// A TForm1 against the reference server, in-process, for the handler tests
// that run end to end: local creation makes a reference server object on a
// private in-memory store, so every test starts from the seeded data.
//
//   class QueriesAgainstReferenceServer : public ::testing::Test,
//                                         protected testing::ReferenceServerForm {};
//   TEST_F(QueriesAgainstReferenceServer, ...) {
//     Click("GetFirme");
//     form_->LFirme->SetItemIndex(0);
//     Click("SetNumeFirma");
//     EXPECT_TRUE(Panel().empty());
//   }
//
// The form runs FormCreate once built. Its settings use a fresh temporary
// folder (removed with the fixture) as configuration and data folder.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/form/ClVostel.h"
#include "console/files/settings.h"
#include "console/testing/form_harness.h"

namespace console::testing {

struct ReferenceServerOptions {
  // [Text] AnsiCodePage of the console.
  int ansiCodePage = 1252;
  // The server's documents folder, relative to the fixture's folder ("" for
  // the folder itself); created when missing.
  std::string documentsFolder;
};

class ReferenceServerForm {
 public:
  explicit ReferenceServerForm(ReferenceServerOptions options = {});
  ~ReferenceServerForm();
  ReferenceServerForm(const ReferenceServerForm&) = delete;
  ReferenceServerForm& operator=(const ReferenceServerForm&) = delete;

  // Clicks the button named `name` as a user does (exceptions go to the
  // application's handler, see Errors()). Throws std::invalid_argument when
  // the form has no button of that name.
  void Click(std::string_view name);
  // The lines of the message panel, and the texts of the error boxes shown.
  std::vector<std::string> Panel() const;
  const std::vector<std::string>& Errors() const;

 protected:
  std::string folder_;
  RecordingBackend app_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<TForm1> form_;
  int creations_ = 0;  // reference server objects made by local creation
};

}  // namespace console::testing
