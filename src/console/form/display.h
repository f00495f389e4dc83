// The two display routines through which every handler puts a server list
// into the message panel or into a row buffer of its own.
#pragma once

#include "com/com.h"
#include "ui/controls.h"
#include "ui/line_store.h"
#include "ui/string_list.h"
#include "vostel/VostelServer_TLB.h"

namespace console {

// Show the result list: appends the elements of the first dimension of the
// array in `list`, from the low to the high bound, each converted to text
// (VariantToText), as new last lines of `target`. A variant that holds
// no array, or an array whose high bound is below its low bound, appends
// nothing. An element text holding line breaks becomes several panel lines
// (in a StringList it stays one entry until the list is put into a memo).
// Throws com::Error at an element that cannot be converted (a null element)
// and at the first element of an array of more than one dimension; the lines
// of the elements before it have been appended then.
//
// Into a memo the texts go in bulk: converted into one compact line store,
// which the panel takes over whole, with no per-line call into the toolkit.
void ShowResultList(const VARIANT& list, ui::Memo& target);
void ShowResultList(const VARIANT& list, ui::StringList& target);
// Into a row buffer that is later put into the panel in one assignment
// (Memo::Assign); lines are split at their breaks as they are added.
void ShowResultList(const VARIANT& list, ui::LineStore& target);
// Into the items of a list box: one item per element, placed in the box's
// sorted order (sorted once, put in with one update); an element text
// holding line breaks stays one item.
void ShowResultList(const VARIANT& list, ui::ListBox& target);

// Show the message list: calls GetErori on `server` with a fresh, empty
// variant and shows the result list of it into `target`. A failure HRESULT
// of GetErori throws (com::OleCheck) before anything is appended.
void ShowMessageList(IVostelObject& server, ui::Memo& target);
void ShowMessageList(IVostelObject& server, ui::StringList& target);
void ShowMessageList(IVostelObject& server, ui::LineStore& target);

}  // namespace console
