#pragma once

#include <QtCore/QUrl>

#include <memory>

class KvCImportOFXMessage;
class KvLibraryError;

// What the OFX file import needs of the OFX library, which is built after the core: reading one
// file into its parsed message. Start-up installs the library's implementation; the least
// default reads no file (`canReadFiles` is false), and the import then ends at once without a
// message.
//
// Installing is atomic; the implementation is called on the main thread.
class KvCImportOFXServices {
 public:
  KvCImportOFXServices() = default;
  virtual ~KvCImportOFXServices() = default;
  KvCImportOFXServices(const KvCImportOFXServices&) = delete;
  KvCImportOFXServices& operator=(const KvCImportOFXServices&) = delete;

  // False only for the least default: no reader is installed, so an import stops before it
  // starts, without a message.
  virtual bool canReadFiles() const { return true; }

  // `importOFXFileFromURL:error:`: the parsed message, or none. A file that cannot be read
  // gives an error titled "Error importing file."; data that is not OFX the parser's error; a
  // document without a header part gives none without an error.
  virtual std::shared_ptr<KvCImportOFXMessage> importOFXFileFromURL(
      const QUrl& url, std::shared_ptr<const KvLibraryError>* error) const = 0;

  // The installed services, or the least default (never null).
  static std::shared_ptr<const KvCImportOFXServices> installed();
  // Replaces the installed services; null brings back the least default.
  static void install(std::shared_ptr<const KvCImportOFXServices> services);
};
