// Master data and settings: code, number and version queries,
// lookup and behaviour switches, partner and product records.
#include "console/ClVostel.h"

namespace console {

// Returns an empty span, so the master group supplies no setting keys.
std::span<const SettingKey> MasterSettingKeys() { return {}; }

// Each handler here throws com::Error immediately. The message is the operation label plus ": not
// available yet", and no record or setting is changed.
void TForm1::Button1Click() { throw com::Error("GenCodart: not available yet"); }
void TForm1::Button9Click() { throw com::Error("gencodpart: not available yet"); }
void TForm1::Button15Click() { throw com::Error("get versiuni: not available yet"); }
void TForm1::Button21Click() { throw com::Error("GetNextPartID: not available yet"); }
// Button11Click to Button14Click and Button35Click carry labels for the NART and NPART search
// switches. They throw like the rest, so no search key changes.
void TForm1::Button11Click() { throw com::Error("NART : setez cautare pe codextern: not available yet"); }
void TForm1::Button12Click() { throw com::Error("NART : setez cautare pe codIntern: not available yet"); }
void TForm1::Button13Click() { throw com::Error("NPART : setez cautare pe codextern: not available yet"); }
void TForm1::Button14Click() { throw com::Error("NPART : setez cautare pe codIntern: not available yet"); }
void TForm1::Button27Click() { throw com::Error("SET CLASA: not available yet"); }
void TForm1::Button35Click() { throw com::Error("NPART : setez cautare pe codFiscal: not available yet"); }
void TForm1::Button36Click() { throw com::Error("SETIMPLICITACCEPTAT: not available yet"); }
void TForm1::Button38Click() { throw com::Error("CheckDoc: not available yet"); }
// The partner and product record handlers throw before touching any data.
void TForm1::addpartClick() { throw com::Error("addpart: not available yet"); }
void TForm1::xxxClick() { throw com::Error("ModificaPart: not available yet"); }
void TForm1::AddProduct0Click() { throw com::Error("AddProduct0: not available yet"); }
void TForm1::modiproductClick() { throw com::Error("modiproduct: not available yet"); }

}  // namespace console
