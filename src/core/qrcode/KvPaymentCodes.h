#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

// The two text formats a payment QR code holds and the result dictionary a scan turns into:
// the EPC credit-transfer text ("GiroCode", first line "BCD") and the payment URL of the
// scheme "bank". Pure functions without state; safe from any thread.
class KvPaymentCodes {
 public:
  // Keys of the result dictionary; the payment-order form reads them.
  static constexpr const char* kIsGiroCode = "IsGiroCode";
  static constexpr const char* kGiroCode = "GiroCode";
  static constexpr const char* kIsPaymentCode = "IsPaymentCode";
  static constexpr const char* kURLScheme = "URL_SCHEME";
  static constexpr const char* kURLHost = "URL_HOST";

  // Longest decoded text that is read at all (the capacity of the largest QR symbol); longer
  // texts are refused as untrusted input.
  static constexpr int kMaximumTextBytes = 4296;

  // True when the text is given and its first line, in lower case, is "bcd".
  static bool isGiroCodeString(const QString& text);

  // The fields of a GiroCode text ("GiroCode", "BIC", "Receiver", "IBAN", "Amount" with
  // "Currency", "BusinessCode", "PaymentReference" or "UsagePurpose", "UserHint"); nullopt
  // for a missing text or any failed check. Lines end with LF or CR LF; 10 or 11 lines read
  // as if padded with empty lines to 12.
  static std::optional<QVariantMap> giroCodeInformationDictionaryFromString(const QString& text);

  // The ICU converter name of a character-set code of line 3: "1"…"8" name the EPC sets,
  // anything else (a null text included) is UTF-8.
  static QByteArray stringEncodingForEncodingIdentifier(const QString& identifier);

  // The text converted into the bytes of the encoding and back. Representable text comes back
  // unchanged; a character the encoding cannot hold becomes U+FFFD. Null in, null out.
  static QString stringFromStringWithEncoding(const QString& text, const QByteArray& encoding);

  // The URL reading of a decoded text: "URL_SCHEME", "URL_HOST" and each query key with its
  // percent-decoded value, for a URL with scheme and host; nullopt otherwise. A query part
  // without "=" is skipped.
  static std::optional<QVariantMap> urlInformationDictionaryFromString(const QString& text);

  // The result dictionary of a decoded text: the GiroCode reading with "IsGiroCode" (empty
  // when the text starts like a GiroCode but fails), else the URL dictionary with
  // "IsPaymentCode" = true, else only "IsPaymentCode" = false.
  static QVariantMap resultDictionaryForString(const QString& text,
                                               const std::optional<QVariantMap>& urlDictionary);
};
