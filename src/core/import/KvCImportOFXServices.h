#pragma once

#include <QtCore/QUrl>

#include <memory>

class KvCImportOFXMessage;
class KvLibraryError;

// What the OFX file import needs of the OFX library, which is built after the core: reading one
// file into its parsed message. Start-up installs the library's implementation; without one no
// OFX file can be read and the import ends at once without a message.
//
// Installing is atomic; the implementation is called on the main thread.
class KvCImportOFXServices {
 public:
  virtual ~KvCImportOFXServices() = default;

  // `importOFXFileFromURL:error:`: the parsed message, or none. A file that cannot be read
  // gives an error titled "Error importing file."; data that is not OFX the parser's error; a
  // document without a header part gives none without an error.
  virtual std::shared_ptr<KvCImportOFXMessage> importOFXFileFromURL(
      const QUrl& url, std::shared_ptr<const KvLibraryError>* error) const = 0;

  // The installed services (null when none); installing null removes them.
  static std::shared_ptr<const KvCImportOFXServices> installed();
  static void install(std::shared_ptr<const KvCImportOFXServices> services);
};
