/*
 * Writes an OFX request message as text and bytes, and rebuilds a message from a parsed file so
 * that accounts and statements can be read from it. A request message starts from the settings
 * constructor, takes requests through addRequest, and is turned by text into the string that data
 * encodes. A parsed one comes from messageWithParserDict, which runs the interpreter and stores
 * its results in the same kind of message-set lists. The account lookups hand out the very objects
 * the statements hold, and the statement lookups find a statement again by that object's address.
 */
#include "KvOFXMessage.h"

#include "KvOFXAccountInfo.h"
#include "KvOFXAccountInfoRequest.h"
#include "KvOFXAccountInfoResponse.h"
#include "KvOFXBankAccount.h"
#include "KvOFXBankAccountInfo.h"
#include "KvOFXCCStatementResponse.h"
#include "KvOFXCreditCardAccount.h"
#include "KvOFXCreditCardAccountInfo.h"
#include "KvOFXFIProfileRequest.h"
#include "KvOFXFIProfileResponse.h"
#include "KvOFXInterpreter.h"
#include "KvOFXSignOnResponse.h"
#include "KvOFXSignonRequest.h"
#include "KvOFXStatementRequest.h"
#include "KvOFXStatementResponse.h"
#include "KvOFXStatementResponseContent.h"
#include "KvOFXTextDecoder.h"
#include "KvOFXUserSettings.h"

#include "SecureBuffer.h"

#include <algorithm>
#include <array>

namespace {

// Characters 0x80 to 0xFF of Windows-1252 (a null character where the page defines none).
const std::array<char16_t, 128>& windows1252High() {
  // Built on the first call and kept from then on. The page is decoded one byte at a time, so
  // entry i belongs to byte 0x80 + i: byte 0x80, the euro sign, puts U+20AC in entry 0.
  static const std::array<char16_t, 128> table = [] {
    std::array<char16_t, 128> out{};
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      const char c = char(byte);
      const auto text =
          KvOFXTextDecoder::decode(QByteArrayView(&c, 1), KvOFXTextDecoder::Charset::Windows1252);
      // The null kept for an undefined byte cannot match in encodedByte, which has already
      // returned for values below 0x80.
      out[byte - 0x80] = text && text->size() == 1 ? text->at(0).unicode() : u'\0';
    }
    return out;
  }();
  return table;
}

// The text as bytes of 7-bit ASCII, or of Windows-1252 when `windows1252`; none for a character
// the set lacks.
int encodedByte(char16_t u, bool windows1252) {
  if (u < 0x80) return u;
  if (!windows1252) return -1;
  // The search runs the decoding table backwards: U+20AC is found at index 0 and gives 0x80,
  // U+00E9 at index 105 and gives 0xE9.
  const auto& high = windows1252High();
  for (int i = 0; i < 128; ++i)
    if (high[i] == u) return 0x80 + i;
  return -1;
}

// Each UTF-16 unit becomes exactly one byte, which lets data overwrite the password slot in place.
// A character beyond U+FFFF is two surrogates, neither of them in the table, and a single unit
// that fails makes the whole result none.
std::optional<QByteArray> encodeText(const QString& text, bool windows1252) {
  QByteArray out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const int byte = encodedByte(c.unicode(), windows1252);
    if (byte < 0) return std::nullopt;
    out.append(char(byte));
  }
  return out;
}

// The leading space lets the result follow a tag name or another attribute directly: VERSION with
// 211 gives a space and then VERSION="211".
QString attribute(const char* name, const QString& value) {
  return QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"") + value + QLatin1Char('"');
}

// Widens a list of responses to the common base pointer. The objects stay shared, not copied, so
// the lookups below can recover their real class with dynamic_pointer_cast.
template <typename List>
KvOFXMessage::AggregateList aggregates(const List& responses) {
  KvOFXMessage::AggregateList out;
  out.reserve(responses.size());
  for (const auto& response : responses) out.append(response);
  return out;
}

}  // namespace

KvOFXMessage::KvOFXMessage() = default;
KvOFXMessage::~KvOFXMessage() = default;

// Version 102 gives header 100 and version 211 gives header 200. That number picks the header form
// in text and, together with the charset, the encoding in data.
KvOFXMessage::KvOFXMessage(const KvOFXUserSettings& settings, const QDateTime& clientDateTime)
    : headerVersion_(settings.ofxVersion() > 199 ? 200 : 100),
      ofxVersion_(settings.ofxVersion()),
      headerData_(QStringLiteral("OFXSGML")),
      ofxSecurity_(QStringLiteral("NONE")),
      encoding_(QStringLiteral("USASCII")),
      charset_(QStringLiteral("1252")),
      compression_(QStringLiteral("NONE")),
      oldFileUID_(QStringLiteral("NONE")),
      newFileUID_(QStringLiteral("NONE")),
      signonRequest_(std::make_shared<KvOFXSignonRequest>(settings, clientDateTime)) {}

std::shared_ptr<KvOFXMessage> KvOFXMessage::messageWithParserDict(
    const std::optional<QVariantMap>& parserDict) {
  if (!parserDict) return nullptr;
  const auto header = parserDict->constFind(QStringLiteral("ofx_header"));
  if (header == parserDict->cend()) return nullptr;
  auto message = std::make_shared<KvOFXMessage>();
  // A header value that cannot become a map gives an empty one, and the fields then keep their
  // defaults: 0 for the two versions, empty for the texts.
  const QVariantMap fields = header->toMap();
  auto text = [&fields](const char* key) -> std::optional<QString> {
    const auto it = fields.constFind(QLatin1String(key));
    if (it == fields.cend()) return std::nullopt;
    return it->toString();
  };
  if (const auto v = text("OFXHEADER"))
    message->headerVersion_ = quint64(KvOFXAggregate::integerValue(*v));
  if (const auto v = text("VERSION"))
    message->ofxVersion_ = quint64(KvOFXAggregate::integerValue(*v));
  const std::pair<const char*, QString*> texts[] = {
      {"DATA", &message->headerData_},        {"OLDFILEUID", &message->oldFileUID_},
      {"NEWFILEUID", &message->newFileUID_},  {"ENCODING", &message->encoding_},
      {"CHARSET", &message->charset_},        {"SECURITY", &message->ofxSecurity_},
      {"COMPRESSION", &message->compression_}};
  for (const auto& [key, field] : texts)
    if (const auto v = text(key)) *field = *v;

  // Counted from the parsed document itself, not from the interpreted responses, so that
  // transactionsOutsideStatements can tell how many transactions no statement took up.
  message->documentTransactionCount_ = KvOFXStatementResponseContent::transactionsWithin(
      parserDict->value(QStringLiteral("ofx_data")), {QStringLiteral("INVSTMTRS")});
  // The interpreter has to run before the reads below, which collect its results.
  KvOFXInterpreter interpreter(*parserDict);
  interpreter.interpret();
  message->signonResponse_ = interpreter.signOnResponse();
  message->profileResponse_ = interpreter.fiProfileResponse();
  message->bankingMsgSet_ = aggregates(interpreter.bankingMsgSetResponses());
  message->creditCardMsgSet_ = aggregates(interpreter.creditCardMsgSetResponses());
  message->investmentMsgSet_ = aggregates(interpreter.investmentMgsSetResponses());
  message->interbankFundsMsgSet_ = aggregates(interpreter.interbankFundsMsgSetResponses());
  message->wireFundsMsgSet_ = aggregates(interpreter.wireFundsMsgSetResponses());
  message->billPaymentMsgSet_ = aggregates(interpreter.billPaymentMsgSetResponses());
  message->emailMsgSet_ = aggregates(interpreter.emailMsgSetReponses());
  message->secListMsgSet_ = aggregates(interpreter.investmentSecListMsgSetResponses());
  return message;
}

// A request of another kind, such as KvOFXMFAChallengeRequest, goes into allRequests_ alone: text
// does not write it, yet onlyAsks asks it. A second profile request replaces the first in
// profileRequest_, while allRequests_ keeps both. Null is ignored.
void KvOFXMessage::addRequest(const std::shared_ptr<KvOFXRequest>& request) {
  if (!request) return;
  request->setOfxVersion(ofxVersion_);
  allRequests_.append(request);
  if (auto profile = std::dynamic_pointer_cast<KvOFXFIProfileRequest>(request))
    profileRequest_ = profile;
  else if (std::dynamic_pointer_cast<KvOFXAccountInfoRequest>(request))
    signupMsgSet_.append(request);
  else if (std::dynamic_pointer_cast<KvOFXStatementRequest>(request))
    bankingMsgSet_.append(request);
}

QString KvOFXMessage::toStringWithHiddenUserCredentials(bool hidden) const {
  using Credentials = KvOFXSignonRequest::Credentials;
  return text(int(hidden ? Credentials::Hidden : Credentials::Shown));
}

// The mode comes in as an int because the header only forward-declares KvOFXSignonRequest and so
// cannot name its nested enum. A header version other than 100 or 200, such as the 0 of a default
// message, writes no header lines, and the text then starts at the OFX tag.
QString KvOFXMessage::text(int credentials) const {
  QString out;
  if (headerVersion_ == 100) {
    out += QStringLiteral("OFXHEADER:100\nDATA:") + headerData_ + QStringLiteral("\nVERSION:") +
           QString::number(ofxVersion_) + QStringLiteral("\nSECURITY:") + ofxSecurity_ +
           QStringLiteral("\nENCODING:") + encoding_ + QStringLiteral("\nCHARSET:") + charset_ +
           QStringLiteral("\nCOMPRESSION:") + compression_ + QStringLiteral("\nOLDFILEUID:") +
           oldFileUID_ + QStringLiteral("\nNEWFILEUID:") + newFileUID_ + QStringLiteral("\n\n");
  } else if (headerVersion_ == 200) {
    out += QStringLiteral("<?xml") + attribute("version", QStringLiteral("1.0"));
    if (!encoding_.isEmpty()) out += attribute("encoding", encoding_);
    out += QStringLiteral("?>\n<?OFX") + attribute("OFXHEADER", QString::number(headerVersion_)) +
           attribute("VERSION", QString::number(ofxVersion_)) +
           attribute("SECURITY", ofxSecurity_) + attribute("OLDFILEUID", oldFileUID_) +
           attribute("NEWFILEUID", newFileUID_) + QStringLiteral("?>\n");
  }
  out += QStringLiteral("<OFX>\n");
  if (signonRequest_ || signonResponse_) {
    out += QStringLiteral("<SIGNONMSGSRQV1>\n");
    if (signonRequest_) {
      QString signon = signonRequest_->text(KvOFXSignonRequest::Credentials(credentials));
      out += signon;
      // The sign-on text can hold the credentials, so this separate string is wiped as soon as its
      // characters are in out.
      kvp::SecureBuffer::wipe(signon);
    }
    if (signonResponse_) out += signonResponse_->ofxString();
    out += QStringLiteral("</SIGNONMSGSRQV1>\n");
  }
  const std::pair<const AggregateList*, const char*> sets[] = {
      {&bankingMsgSet_, "BANKMSGSRQV1"},       {&creditCardMsgSet_, "CREDITCARDMSGSETV1"},
      {&investmentMsgSet_, "INVSTMTMSGSETV1"}, {&interbankFundsMsgSet_, "INTERXFERMSGSETV1"},
      {&wireFundsMsgSet_, "WIREXFERMSGSETV1"}, {&billPaymentMsgSet_, "BILLPAYMSGSETV1"},
      {&emailMsgSet_, "EMAILMSGSETV1"},        {&secListMsgSet_, "SECLISTMSGSETV1"}};
  for (const auto& [list, name] : sets) {
    // An empty set is left out altogether; otherwise its opening and closing tags would be written
    // with nothing between them.
    if (list->isEmpty()) continue;
    out += QLatin1Char('<') + QLatin1String(name) + QStringLiteral(">\n");
    for (const auto& element : *list) out += element->ofxString();
    out += QStringLiteral("</") + QLatin1String(name) + QStringLiteral(">\n");
  }
  if (profileRequest_ || profileResponse_) {
    out += QStringLiteral("<PROFMSGSRQV1>\n");
    if (profileRequest_) out += profileRequest_->ofxString();
    if (profileResponse_) out += profileResponse_->ofxString();
    out += QStringLiteral("</PROFMSGSRQV1>\n");
  }
  if (!signupMsgSet_.isEmpty()) {
    out += QStringLiteral("<SIGNUPMSGSRQV1>\n");
    for (const auto& element : signupMsgSet_) out += element->ofxString();
    out += QStringLiteral("</SIGNUPMSGSRQV1>\n");
  }
  return out + QStringLiteral("</OFX>\n\n");
}

std::optional<QByteArray> KvOFXMessage::data() const {
  // The text and every copy made while it grows carry only a slot as long as the escaped
  // password; the password goes into the finished bytes alone.
  using Credentials = KvOFXSignonRequest::Credentials;
  const bool windows1252 = headerVersion_ == 100 && charset_ == u"1252";
  std::optional<QByteArray> out = encodeText(text(int(Credentials::PasswordSlot)), windows1252);
  // Without a sign-on request, or with a user key, no password is filled in and the encoded text
  // is already the result.
  if (!out || !signonRequest_ || !signonRequest_->userkey().isEmpty()) return out;
  QString password = signonRequest_->escapedPassword();
  kvp::WipeOnExit wipePassword(password);
  static constexpr QByteArrayView kTag("<USERPASS>");
  // For a missing tag indexOf gives -1, which makes the position 9, below the tag's 10 characters,
  // so nothing is written. The second test keeps the loop inside the existing bytes: the array
  // must not grow here, because growing could leave a copy of the password in freed memory.
  const qsizetype at = out->indexOf(kTag) + kTag.size();
  bool written = at >= kTag.size() && at + password.size() <= out->size();
  char* bytes = out->data();
  for (qsizetype i = 0; written && i < password.size(); ++i) {
    const int byte = encodedByte(password.at(i).unicode(), windows1252);
    if (byte < 0)
      written = false;
    else
      bytes[at + i] = char(byte);
  }
  // A character can fail after part of the password is already in place, so the whole body is
  // wiped before it is given up.
  if (!written) {
    kvp::SecureBuffer::wipe(*out);
    return std::nullopt;
  }
  return out;
}

// An account info without a bank part, or a statement without an account, is passed over. The
// pointers returned are the ones the responses hold; statementsForBankAccount depends on that
// identity.
QList<std::shared_ptr<KvOFXBankAccount>> KvOFXMessage::bankAccountsFound() const {
  QList<std::shared_ptr<KvOFXBankAccount>> out;
  for (const auto& element : signupMsgSet_)
    if (const auto response = std::dynamic_pointer_cast<KvOFXAccountInfoResponse>(element))
      for (const auto& info : response->accountInfos())
        if (info->bankAccountInfo() && info->bankAccountInfo()->bankAcctFrom())
          out.append(info->bankAccountInfo()->bankAcctFrom());
  for (const auto& element : bankingMsgSet_)
    if (const auto statement = std::dynamic_pointer_cast<KvOFXStatementResponse>(element))
      if (statement->bankAccountFrom()) out.append(statement->bankAccountFrom());
  return out;
}

QList<std::shared_ptr<KvOFXCreditCardAccount>> KvOFXMessage::creditCardAccountsFound() const {
  QList<std::shared_ptr<KvOFXCreditCardAccount>> out;
  for (const auto& element : signupMsgSet_)
    if (const auto response = std::dynamic_pointer_cast<KvOFXAccountInfoResponse>(element))
      for (const auto& info : response->accountInfos())
        if (info->creditCardAccountInfo() && info->creditCardAccountInfo()->creditCardAccountFrom())
          out.append(info->creditCardAccountInfo()->creditCardAccountFrom());
  for (const auto& element : creditCardMsgSet_)
    if (const auto statement = std::dynamic_pointer_cast<KvOFXCCStatementResponse>(element))
      if (statement->creditCardAccountFrom()) out.append(statement->creditCardAccountFrom());
  return out;
}

// Built on the first call, bank accounts before credit cards, and then kept. The lookups compare
// addresses, so callers should pass back pointers from this list. Sets filled after the first call
// would not show in it.
const QList<std::shared_ptr<KvCImportOFXAccount>>& KvOFXMessage::accountsFound() const {
  if (!accountsFound_) {
    QList<std::shared_ptr<KvCImportOFXAccount>> all;
    for (const auto& account : bankAccountsFound()) all.append(account);
    for (const auto& account : creditCardAccountsFound()) all.append(account);
    accountsFound_ = std::move(all);
  }
  return *accountsFound_;
}

// Each account is tried as a bank account first and then as a credit card. With 12 transactions in
// the document and 10 in the statements found, the result is 2. A statement without an account is
// not reached this way, so its transactions count as outside. The lower bound of 0 covers
// statements that together hold more than the document count.
qsizetype KvOFXMessage::transactionsOutsideStatements() const {
  qsizetype inStatements = 0;
  for (const auto& account : accountsFound()) {
    std::shared_ptr<KvCImportOFXStatement> statement = statementsForBankAccount(account.get());
    if (!statement) statement = statementsForCreditCardAccount(account.get());
    if (statement) inStatements += statement->allTransactionCount();
  }
  return std::max<qsizetype>(documentTransactionCount_ - inStatements, 0);
}

// Matches the object itself, not the account number: an equal account held by another object finds
// nothing. Both sides are compared as base pointers, since a derived pointer may have a different
// address. An account known only from an account list has no statement, and the result is null.
std::shared_ptr<KvCImportOFXStatement> KvOFXMessage::statementsForBankAccount(
    const KvCImportOFXAccount* account) const {
  if (!account) return nullptr;
  for (const auto& element : bankingMsgSet_)
    if (auto statement = std::dynamic_pointer_cast<KvOFXStatementResponse>(element))
      if (statement->bankAccountFrom() &&
          static_cast<const KvCImportOFXAccount*>(statement->bankAccountFrom().get()) == account)
        return statement;
  return nullptr;
}

// The same identity match over the credit-card set, so a bank account passed here gives null.
std::shared_ptr<KvCImportOFXStatement> KvOFXMessage::statementsForCreditCardAccount(
    const KvCImportOFXAccount* account) const {
  if (!account) return nullptr;
  for (const auto& element : creditCardMsgSet_)
    if (auto statement = std::dynamic_pointer_cast<KvOFXCCStatementResponse>(element))
      if (statement->creditCardAccountFrom() &&
          static_cast<const KvCImportOFXAccount*>(statement->creditCardAccountFrom().get()) ==
              account)
        return statement;
  return nullptr;
}

// A message without requests, such as one read from a file, answers false, and one request that
// does more than ask is enough to make the whole message false.
bool KvOFXMessage::onlyAsks() const {
  if (allRequests_.isEmpty()) return false;
  for (const auto& request : allRequests_)
    if (!request || !request->onlyAsks()) return false;
  return true;
}
