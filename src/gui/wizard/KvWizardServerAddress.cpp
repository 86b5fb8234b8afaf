/*
 * Classifies a typed server address and maps each refusal to its message keys.
 */
#include "KvWizardServerAddress.h"

#include <QtCore/QUrl>

namespace KvWizardServerAddress {

// The first failing test decides the verdict, so the order matters. A bare host name has an empty
// scheme and gives MissingProtocol, as plain http does; https with a login name before the host
// gives Invalid.
Verdict check(const QString& text) {
  if (text.isEmpty()) return Verdict::Empty;
  for (const QChar c : text)
    if (c.isSpace()) return Verdict::Invalid;
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return Verdict::Invalid;
  if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
    return Verdict::MissingProtocol;
  if (!url.userInfo().isEmpty()) return Verdict::Invalid;
  // Any host a valid address names: a bank's intranet name or "localhost" has no full stop.
  if (url.host().isEmpty()) return Verdict::Invalid;
  return Verdict::Valid;
}

// Valid yields null, as in descriptionKey(), so callers compare the verdict before they translate
// the key.
const char* titleKey(Verdict verdict) {
  switch (verdict) {
    case Verdict::Empty:
      return "_HBCI_WIZARD_ERROR_SERVERURL_EMPTY_TITLE";
    case Verdict::Invalid:
      return "_HBCI_WIZARD_ERROR_SERVERURL_INVALID_TITLE";
    case Verdict::MissingProtocol:
      return "_HBCI_WIZARD_ERROR_SERVERURL_MISSING_PROTOCOL_TITLE";
    case Verdict::Valid:
      break;
  }
  return nullptr;
}

const char* descriptionKey(Verdict verdict) {
  switch (verdict) {
    case Verdict::Empty:
      return "_HBCI_WIZARD_ERROR_SERVERURL_EMPTY_DESCRIPTION";
    case Verdict::Invalid:
      return "_HBCI_WIZARD_ERROR_SERVERURL_INVALID_DESCRIPTION";
    case Verdict::MissingProtocol:
      return "_HBCI_WIZARD_ERROR_SERVERURL_MISSING_PROTOCOL_DESCRIPTION";
    case Verdict::Valid:
      break;
  }
  return nullptr;
}

}  // namespace KvWizardServerAddress
