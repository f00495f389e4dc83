// The whole component layer.
#pragma once

#include "com/bstr.h"
#include "com/errorinfo.h"
#include "com/guid.h"
#include "com/hresult.h"
#include "com/olecheck.h"
#include "com/safearray.h"
#include "com/taskmem.h"
#include "com/textlist.h"
#include "com/types.h"
#include "com/unknown.h"
#include "com/utf.h"
#include "com/variant.h"
