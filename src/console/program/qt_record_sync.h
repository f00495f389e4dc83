// The window's part of recording a session: the recorder looks at what the
// user changed whenever the focus moves, a list box's selection changes
// or an edit box's editing ends, so that a selection or a typed text is in
// the record file at once, not only at the next click.
#pragma once

#include "console/program/session_recorder.h"
#include "ui/form.h"

namespace console {

// `form` is a form of the Qt backend; `recorder` must outlive its widgets
// (its Finish() makes later calls do nothing).
void SyncRecorderWithWindow(SessionRecorder& recorder, const ui::Form& form);

}  // namespace console
