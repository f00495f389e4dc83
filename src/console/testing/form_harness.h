// A TForm1 on the headless backend with fake servers, for handler tests.
//
//   #include "console/testing/form_harness.h"
//   using console::testing::FormHarness;
//   using console::testing::Reply;
//
//   TEST(Company, SetNumeFirmaShowsTheMessagesWhenTheServerRefuses) {
//     FormHarness h;                                   // FormCreate ran: F holds h.Local()
//     h.Local().On("GetFirme", Reply().List("Firme", {"Beta SRL", "Alfa SA"}));
//     h.Click("GetFirme");                             // as the user clicks: errors go to the error box
//     h.Select("LFirme", "Alfa SA");
//     h.Local().On("SetNumeFirma", Reply().Long("Status", 0)).Messages({"Firma blocata"});
//     h.Click("SetNumeFirma");
//     EXPECT_EQ(h.Panel(), (std::vector<std::string>{"Firma blocata"}));
//     EXPECT_EQ(h.Local().Last("SetNumeFirma").ins[0], "\"Alfa SA\"");
//     EXPECT_TRUE(h.Errors().empty());
//   }
//
// What a harness gives:
//  - Form(): the TForm1, its controls by member (h.Form().Edit1->SetText(...)).
//  - Local(), Remote(): the fakes that local and remote creation hand out;
//    LocalCreations(), RemoteCreations(), RemoteMachines() count and name them.
//    FailLocalCreation("text") / FailRemoteCreation("text") make the next
//    creations throw com::Error("text") until Succeed...() is called.
//  - Click(name): clicks the button named `name`; an exception leaving the
//    handler goes to the application's handler, as in the program: com::Abort
//    shows nothing, anything else adds its message to Errors().
//  - Panel(): the lines of Erori. Messages(): the texts of the message boxes.
//    Errors(): the texts of the error boxes. Cursors(): every cursor set, in
//    order; Cursor(): the current one.
//  - Select(list, text) / SelectIndex(list, i) / Items(list): list boxes.
//  - QueueDialog(path) / QueueDialogCancel(): answers of the next open-file
//    dialogs (none queued: cancelled).
//  - Config(): the settings the form reads, changeable between clicks. Every
//    drive letter maps to a folder inside Folder(), a fresh temporary folder
//    removed with the harness; [Text] AnsiCodePage is 1252 unless set.
//  - Options: start with F empty (local creation failing in FormCreate, its
//    error shown in Errors()), or with settings of your own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <functional>
#include <utility>
#include <vector>

#include "console/form/ClVostel.h"
#include "console/files/settings.h"
#include "console/testing/fake_server.h"
#include "ui/headless_backend.h"

namespace console::testing {

// The headless backend that also remembers every cursor set.
class RecordingBackend : public ui::HeadlessBackend {
 public:
  // `hooks` as for ui::HeadlessBackend; an empty title becomes "vostelcl".
  explicit RecordingBackend(ui::HeadlessHooks hooks = {});
  void SetCursor(ui::Cursor cursor) override;
  const std::vector<ui::Cursor>& Cursors() const { return cursors_; }

 private:
  std::vector<ui::Cursor> cursors_;
};

struct HarnessOptions {
  // When set, local creation fails with this message from the start, so
  // FormCreate leaves F empty and shows the message in the error box.
  std::optional<std::string> localFailure;
  // Settings applied before the form is built: {section, key, value}.
  std::vector<std::tuple<std::string, std::string, std::string>> settings;
  // Also receive every message box and error box text as it is shown.
  std::function<void(std::string_view)> onMessage;
  std::function<void(std::string_view)> onException;
};

class FormHarness {
 public:
  explicit FormHarness(HarnessOptions options = {});
  ~FormHarness();
  FormHarness(const FormHarness&) = delete;
  FormHarness& operator=(const FormHarness&) = delete;

  TForm1& Form() { return *form_; }
  FakeServer& Local() { return *local_; }
  FakeServer& Remote() { return *remote_; }
  Settings& Config() { return *settings_; }
  RecordingBackend& App() { return *app_; }

  int LocalCreations() const { return localCreations_; }
  int RemoteCreations() const { return remoteCreations_; }
  const std::vector<std::string>& RemoteMachines() const { return remoteMachines_; }
  void FailLocalCreation(std::string message) { localFailure_ = std::move(message); }
  void SucceedLocalCreation() { localFailure_.reset(); }
  void FailRemoteCreation(std::string message) { remoteFailure_ = std::move(message); }
  void SucceedRemoteCreation() { remoteFailure_.reset(); }

  // Clicks the button named `name`. Throws std::invalid_argument when the
  // form has no button of that name.
  void Click(std::string_view name);

  std::vector<std::string> Panel() const;
  const std::vector<std::string>& Messages() const { return app_->Messages(); }
  const std::vector<std::string>& Errors() const { return app_->Exceptions(); }
  const std::vector<ui::Cursor>& Cursors() const { return app_->Cursors(); }
  ui::Cursor Cursor() const { return app_->GetCursor(); }

  ui::ListBox& List(std::string_view name);
  std::vector<std::string> Items(std::string_view list) { return List(list).Items(); }
  // Selects the item whose text is `text`; throws std::invalid_argument when
  // there is none.
  void Select(std::string_view list, std::string_view text);
  void SelectIndex(std::string_view list, int index) { List(list).SetItemIndex(index); }

  void QueueDialog(std::string path) { app_->QueueDialogAnswer(std::move(path)); }
  void QueueDialogCancel() { app_->QueueDialogAnswer(std::nullopt); }

  // A temporary folder of this harness; drive C: maps to Folder() + "/c".
  const std::string& Folder() const { return folder_; }
  // Writes `bytes` to the file Folder() + "/" + relative (folders created)
  // and returns its full path.
  std::string WriteFile(std::string_view relative, std::string_view bytes) const;
  // The bytes of a file; throws std::runtime_error when it cannot be read.
  static std::string ReadFile(const std::string& path);

 private:
  std::string folder_;
  std::unique_ptr<RecordingBackend> app_;
  std::unique_ptr<Settings> settings_;
  com::ComPtr<FakeServer> local_;
  com::ComPtr<FakeServer> remote_;
  std::optional<std::string> localFailure_;
  std::optional<std::string> remoteFailure_;
  int localCreations_ = 0;
  int remoteCreations_ = 0;
  std::vector<std::string> remoteMachines_;
  std::unique_ptr<TForm1> form_;
};

}  // namespace console::testing
