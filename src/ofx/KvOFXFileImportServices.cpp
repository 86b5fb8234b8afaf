/*
 * Turns an OFX file or its bytes into a message, stopping at the first stage that fails. The
 * static methods read and parse; the interface method goes through the library's controller and
 * passes the error up as the core's type.
 */
#include "KvOFXFileImportServices.h"

#include "KavaroOFXController.h"

#include "KvOFXMessage.h"
#include "KvOFXParser.h"
#include "ReadOnlyFile.h"

#include <QtCore/QFile>

std::shared_ptr<KvOFXMessage> KvOFXFileImportServices::importOFXFileFromURLError(
    const QUrl& url, KvOFXErrorPtr* error) {
  // An empty URL is not reported as an error: the result is null and the caller's error stays
  // untouched.
  if (url.isEmpty()) return nullptr;
  QFile file;
  QByteArray data;
  if (kvp::openReadOnly(file, url.isLocalFile() ? url.toLocalFile() : url.toString()))
    data = file.readAll();
  // Empty data stands for a failed open or read, and a file without content counts the same.
  if (data.isEmpty()) {
    KvOFXError::report(error,
                       KvOFXError::errorWithTitleDescription(
                           QStringLiteral("Error importing file."),
                           QStringLiteral("The file at %1 was not found.").arg(url.toString())));
    return nullptr;
  }
  return importOFXFileFromDataError(data, error);
}

std::shared_ptr<KvOFXMessage> KvOFXFileImportServices::importOFXFileFromDataError(
    const QByteArray& data, KvOFXErrorPtr* error) {
  KvOFXErrorPtr parseError;
  const auto dict = KvOFXParser(data).parseWithError(&parseError);
  if (parseError) {
    KvOFXError::report(error, parseError);
    return nullptr;
  }
  return KvOFXMessage::messageWithParserDict(dict);
}

std::shared_ptr<KvCImportOFXMessage> KvOFXFileImportServices::importOFXFileFromURL(
    const QUrl& url, std::shared_ptr<const KvLibraryError>* error) const {
  KvOFXErrorPtr ofxError;
  // Through the library's facade, the one entry for reading OFX files.
  auto message =
      KavaroOFXController::defaultOFXController().importOFXFileFromURLError(url, &ofxError);
  // Written only when there is an error, so on success the caller's variable keeps its earlier
  // value.
  if (ofxError && error) *error = ofxError;
  return message;
}
