#pragma once
#include <QString>

namespace glint {

// What to tell the operator when a serial device cannot be opened with errno e: for
// EACCES/EPERM the group that owns such devices (dialout on Debian and Ubuntu, the
// device's own group where that is another system group) and the command that adds the
// user to it, then to log in again. Empty for any other error.
QString permissionHint(int e, const QString& devicePath);

} // namespace glint
