#pragma once
#include "core/Status.h"

#include <QString>
#include <functional>

class QSettings;

namespace glint::UserConfig {

// Changes glintboard.conf (or the file at path) without ever leaving it half-written or
// readable by others: edit works on a QSettings over a private copy beside the file (mode
// 0600), and the result replaces the file through AtomicFile, mode 0600 from the first byte.
// QSettings' own save is not trusted: it reports success when the disk is full. Every
// writer of the user's configuration (passwords, port map) goes through here.
Status update(const std::function<void(QSettings&)>& edit, const QString& path = QString());

} // namespace glint::UserConfig
