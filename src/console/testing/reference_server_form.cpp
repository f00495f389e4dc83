/*
 * Builds a TForm1 whose local creation makes a real server object on an in-memory database, with
 * its documents in a temporary folder, while remote creation always throws. The constructor
 * creates that folder, derives settings from it, wires the connector and runs FormCreate directly,
 * so an exception there leaves the constructor. Click, Panel and Errors let tests drive buttons
 * and read results. The destructor drops the form before deleting the folder.
 */
#include "console/testing/reference_server_form.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "server/object/vostel_object.h"

namespace console::testing {

namespace fs = std::filesystem;

ReferenceServerForm::ReferenceServerForm(ReferenceServerOptions options) {
  std::string base = (fs::temp_directory_path() / "vostelcl-reference-XXXXXX").string();
  if (!::mkdtemp(base.data())) throw std::runtime_error("cannot create a temporary folder");
  folder_ = base;
  // An empty documentsFolder means the temporary folder itself; e.g. "docs" gives folder_ +
  // "/docs".
  const std::string documents = options.documentsFolder.empty() ? folder_ : folder_ + "/" + options.documentsFolder;
  fs::create_directories(documents);
  UserEnvironment env;
  env.configDir = folder_ + "/config";
  env.dataDir = folder_;
  env.ansiCodePage = options.ansiCodePage;
  settings_ = std::make_unique<Settings>(env);
  // documents is captured by value because the lambda runs after the constructor's locals are
  // gone.
  ServerConnector connector{[this, documents]() {
                              server::Settings store;
                              store.database = ":memory:";
                              store.folders.documents = documents;
                              com::ComPtr<IVostelObject> object;
                              // creations_ is incremented only after OleCheck returns, so it
                              // counts objects that were created.
                              com::OleCheck(server::VostelObject::Create(store, nullptr, &object));
                              ++creations_;
                              return object;
                            },
                            [](std::string_view) -> com::ComPtr<IVostelObject> {
                              throw com::Error("no remote machine in this test");
                            }};
  form_ = std::make_unique<TForm1>(app_, *settings_, std::move(connector));
  form_->FormCreate();
}

ReferenceServerForm::~ReferenceServerForm() {
  form_.reset();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void ReferenceServerForm::Click(std::string_view name) {
  auto* button = dynamic_cast<ui::Button*>(form_->Window().Find(name));
  if (!button) throw std::invalid_argument("the form has no button " + std::string(name));
  button->Click();
}

std::vector<std::string> ReferenceServerForm::Panel() const { return form_->Erori->Lines(); }

const std::vector<std::string>& ReferenceServerForm::Errors() const { return app_.Exceptions(); }

}  // namespace console::testing
