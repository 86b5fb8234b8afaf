#pragma once

#include "KvCImportOFXServices.h"
#include "KvOFXError.h"

#include <QtCore/QByteArray>

class KvOFXMessage;

// The OFX library's side of the file import: reading an OFX file or its bytes into a message.
// Start-up installs it as the core's KvCImportOFXServices. Stateless.
class KvOFXFileImportServices : public KvCImportOFXServices {
 public:
  // `importOFXFileFromURL:error:`: none for no URL; a file that cannot be read gives the error
  // "Error importing file." / "The file at <URL> was not found."; otherwise as below.
  static std::shared_ptr<KvOFXMessage> importOFXFileFromURLError(const QUrl& url,
                                                                 KvOFXErrorPtr* error);
  // `importOFXFileFromData:error:`: the parser's error, or the message of the parse result
  // (none without an error when the result has no header part).
  static std::shared_ptr<KvOFXMessage> importOFXFileFromDataError(const QByteArray& data,
                                                                  KvOFXErrorPtr* error);

  std::shared_ptr<KvCImportOFXMessage> importOFXFileFromURL(
      const QUrl& url, std::shared_ptr<const KvLibraryError>* error) const override;
};
