#pragma once

#include <QtCore/QFile>
#include <QtCore/QString>

namespace kvp {

// The one way outside the folder layer to read a file by path into a QFile. A QFile with a name
// can be opened again for writing, even through a QIODevice pointer where no call names QFile;
// so a QFile with a name is made only in the folder layer (scripts/check_folder_layer refuses it
// elsewhere), and a file read by path is opened here on a descriptor, with no name.
//
// Opens `file` (made without a name and not open) for reading on the file at `path`, links on
// the way followed as any read by path follows them. `extra` may add QIODevice::Text or
// QIODevice::Unbuffered; a mode that writes is refused (EINVAL). Closed, `file` cannot be opened
// again: it has no name. False with errno set when the file cannot be opened; `file` then stays
// closed, its error() and errorString() telling why. Safe from any thread for distinct files.
bool openReadOnly(QFile& file, const QString& path, QIODevice::OpenMode extra = {});

}  // namespace kvp
