#pragma once

#include <QString>

namespace kvt {

// The user guide and the credit text of the File menu, lines joined by CR LF.
QString instructionsText();
QString aboutText();

} // namespace kvt
