// The resource table of the layer's dialog tests, their own so that the
// dialog manager is tested on templates the tests know: "Form", five labelled
// fields with OK and Cancel; "Note", two lines, an icon and OK; and the
// note's 16 x 16 icon "NoteIcon".
#pragma once

#include "resource.h"

namespace layerres {

// The fields of the form, in template (and tab) order.
constexpr INT memory = 206;
constexpr INT block = 215;
constexpr INT time = 207;
constexpr INT drives = 210;
constexpr INT tasks = 212;

// The icon control of the note.
constexpr INT noteIcon = 205;

} // namespace layerres
