// Document exchange: document file upload, import runs, warehouse record submissions.
#include "console/ClVostel.h"

namespace console {

// Returns an empty span, so the document group defines no setting keys; an empty span needs no
// backing storage.
std::span<const SettingKey> DocumentSettingKeys() { return {}; }

// Every handler in this file has a single statement that throws com::Error. The message is the
// operation's label followed by ": not available yet". Nothing is sent, read or stored, and the
// form's state is left as it was.
void TForm1::SenDocFileClick() { throw com::Error("SendDocFile: not available yet"); }
void TForm1::SendDocComandaClick() { throw com::Error("SendDocComanda: not available yet"); }
void TForm1::Button16Click() { throw com::Error("senddocincasari: not available yet"); }
void TForm1::Button32Click() { throw com::Error("SendBonConsum: not available yet"); }
void TForm1::SENDTRANSFClick() { throw com::Error("SendTransferuri: not available yet"); }
void TForm1::sasasasClick() { throw com::Error("Send intrari: not available yet"); }
void TForm1::SendMonetarClick() { throw com::Error("SendMonetar: not available yet"); }
void TForm1::sncClick() { throw com::Error("snc: not available yet"); }
void TForm1::sendplatiClick() { throw com::Error("sendplati: not available yet"); }
// The import-start handlers throw in the same way before any run begins, so there is nothing to
// stop or roll back after the exception.
void TForm1::Button3Click() { throw com::Error("Start import facturi: not available yet"); }
void TForm1::Button8Click() { throw com::Error("Start import comenzi: not available yet"); }
void TForm1::Button17Click() { throw com::Error("Start import incasari: not available yet"); }
void TForm1::Button33Click() { throw com::Error("Start import bonuri consum: not available yet"); }
void TForm1::IMPTRANSFClick() { throw com::Error("Start import transf: not available yet"); }
void TForm1::sdgsgsdClick() { throw com::Error("Start import intrari: not available yet"); }
void TForm1::BStartImpMonetarClick() { throw com::Error("Start Import Monetare: not available yet"); }
void TForm1::bncClick() { throw com::Error("Start import note contabile: not available yet"); }
void TForm1::ImportPlatiClick() { throw com::Error("Start  ImportPlati: not available yet"); }
// Reading a document from a file throws likewise, without opening the file.
void TForm1::Button20Click() { throw com::Error("GetDocFromFile: not available yet"); }
// The warehouse list and status handlers, through Button39Click, also throw at once. The message
// label, such as SetCantReceptii for Button39Click, is the only text that names the operation.
void TForm1::SETRECEIVINGLISTClick() { throw com::Error("SETRECEIVINGLIST: not available yet"); }
void TForm1::ssClick() { throw com::Error("GETRECEIVINGSTATUS: not available yet"); }
void TForm1::SetInvetoryORDERSClick() { throw com::Error("SETINVENTORYORDERS: not available yet"); }
void TForm1::setPickedListClick() { throw com::Error("setPickedList: not available yet"); }
void TForm1::SetDeliveryOrdersClick() { throw com::Error("SetDeliveryOrders: not available yet"); }
void TForm1::ActualizAcceptatClick() { throw com::Error("ActualizAcceptat: not available yet"); }
void TForm1::Button39Click() { throw com::Error("SetCantReceptii: not available yet"); }

}  // namespace console
