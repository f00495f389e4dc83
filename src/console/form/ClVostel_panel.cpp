// Saving the message panel.
#include "console/form/ClVostel.h"
#include "console/files/text_file.h"

namespace console {

// "SAVETOFILE": the panel's lines, each followed by CR LF, to the save file in
// the ANSI code page. The panel is not changed and nothing is shown.
void TForm1::SAVETOFILEClick() {
  WriteTextFile(Config().MapPath(Config().Get("Paths", "SaveFile")), Erori->Text(), Config().AnsiCodePage());
}

}  // namespace console
