// A file that includes the interface layer. Compiled as part of the
// component layer it must fail (that layer sits below the interface and does
// not see its headers); compiled as part of the interface layer it must build.
#include "vostel/operations.h"

int LayerProbe() { return 0; }
