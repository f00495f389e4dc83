// Creating and dropping the server reference F.
#include "console/form/ClVostel.h"

namespace console {

void TForm1::FormCreate() { CreateLocalIfEmpty(); }

// "Vostel = nil;": drops the reference; nothing else.
void TForm1::Button42Click() { F.Reset(); }

// "AllocVostel": local creation when F is empty; nothing else.
void TForm1::Button43Click() { CreateLocalIfEmpty(); }

}  // namespace console
