// The program's resource table, as the layer reads it: dialog templates and
// icons by name. Only code under platform/ includes this.
#pragma once

#include "resource.h"

#include <QImage>

namespace pelmar {

// The data of the table entry with this type and name, names compared
// without regard to case; null when there is none. An integer resource id
// (MAKEINTRESOURCE) names nothing in a table of named resources.
const void* findResource(WORD type, LPCSTR name);

const DIALOGTEMPLATE* findDialogTemplate(LPCSTR name);

// The image of the named icon resource; a null image when there is no such
// icon or its XPM text is malformed.
QImage iconImage(LPCSTR name);
QImage iconImage(const ICONTEMPLATE& icon);

} // namespace pelmar
