#include "CryptStoreStringFunctions.h"

#include "Predicate.h"
#include "StringMatching.h"
#include "ThreadLocalOrNull.h"
#include "Utf8Text.h"

#include <sqlite3.h>

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

using kvp::StringMatching;

namespace {

std::optional<QString> textArgument(sqlite3_value* value) {
  const unsigned char* bytes = sqlite3_value_text(value);
  if (bytes == nullptr) return std::nullopt;
  return kvp::Utf8Text::decode(
      QByteArrayView(reinterpret_cast<const char*>(bytes), sqlite3_value_bytes(value)));
}

void resultText(sqlite3_context* context, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

bool isAscii(QByteArrayView bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// A search pattern folded once per statement (it is the statement's bound argument), with its
// bytes when it is plain ASCII.
struct FoldedPattern {
  QString folded;
  QByteArray ascii;
  bool isAscii = false;
  bool caseInsensitive = false;
  // Each Latin-1 character folded alone: folding works character by character there (no
  // character of that range combines with its neighbours), so a value made of them alone is
  // folded by looking its characters up instead of normalising the whole text.
  const std::array<QString, 256>* latin1 = nullptr;
};

using Latin1Folds = std::array<QString, 256>;

Latin1Folds latin1FoldsFor(int options) {
  Latin1Folds folds;
  for (int c = 0; c < 256; ++c)
    folds[size_t(c)] = StringMatching::fold(QString(QChar(char16_t(c))), options);
  return folds;
}

// The table of one set of folding options, made once per process: a search statement has one
// pattern per searched column, and a keystroke runs several statements, so making it per pattern
// cost more than searching a thousand rows.
const Latin1Folds& latin1Folds(int options) {
  static const Latin1Folds plain = latin1FoldsFor(0);
  static const Latin1Folds cases = latin1FoldsFor(kvp::CaseInsensitive);
  static const Latin1Folds marks = latin1FoldsFor(kvp::DiacriticInsensitive);
  static const Latin1Folds both = latin1FoldsFor(kvp::CaseInsensitive | kvp::DiacriticInsensitive);
  const bool caseInsensitive = (options & kvp::CaseInsensitive) != 0;
  const bool diacriticInsensitive = (options & kvp::DiacriticInsensitive) != 0;
  if (caseInsensitive) return diacriticInsensitive ? both : cases;
  return diacriticInsensitive ? marks : plain;
}

void deleteFoldedPattern(void* pattern) {
  std::unique_ptr<FoldedPattern> owned(static_cast<FoldedPattern*>(pattern));
}

// The search over the value's own bytes where the value is ASCII: folding changes such a value
// only by lowering its letters, and nothing non-ASCII can occur in it. A value with any other
// character takes the full path, since folding can turn it into ASCII (a ligature, the Kelvin
// sign).
bool asciiSearch(QByteArrayView value, const FoldedPattern& pattern, int mode) {
  if (!pattern.isAscii) return false;
  const QByteArrayView p(pattern.ascii);
  if (value.size() < p.size()) return false;
  auto sameAt = [&](qsizetype at) {
    for (qsizetype i = 0; i < p.size(); ++i) {
      const char c = pattern.caseInsensitive ? asciiLower(value[at + i]) : value[at + i];
      if (c != p[i]) return false;
    }
    return true;
  };
  switch (mode) {
    case CryptStoreStringFunctions::BeginsWith:
      return sameAt(0);
    case CryptStoreStringFunctions::EndsWith:
      return sameAt(value.size() - p.size());
    case CryptStoreStringFunctions::Contains:
      for (qsizetype at = 0; at + p.size() <= value.size(); ++at)
        if (sameAt(at)) return true;
      return false;
  }
  return false;
}

// The folded form of a UTF-8 value of Latin-1 characters alone, into `folded`; false when the
// value has any other character.
bool foldLatin1(QByteArrayView utf8, const FoldedPattern& pattern, QString* folded) {
  // Written straight into room the buffer keeps from row to row, cut to what was written: a
  // character folds to a few at most ("ß" to "ss"), the room grows where that is not enough.
  qsizetype room = 2 * utf8.size();
  folded->resize(room);
  QChar* out = folded->data();
  qsizetype written = 0;
  const auto put = [&](const QString& characters) {
    const qsizetype n = characters.size();
    if (n == 1 && written < room) {
      out[written++] = characters.front();
      return;
    }
    if (written + n > room) {
      room = 2 * room + n;
      folded->resize(room);
      out = folded->data();
    }
    std::copy_n(characters.constData(), n, out + written);
    written += n;
  };
  const auto& table = *pattern.latin1;
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      put(table[lead]);
      continue;
    }
    if ((lead != 0xC2 && lead != 0xC3) || i + 1 >= utf8.size()) return false;
    const auto trail = static_cast<unsigned char>(utf8[++i]);
    if ((trail & 0xC0) != 0x80) return false;
    put(table[((lead & 0x1F) << 6) | (trail & 0x3F)]);
  }
  folded->truncate(written);
  return true;
}

// The pattern of the call's argument `patternArgument`, folded at its first row and kept with
// the statement from then on (`made` holds a new one until SQLite takes it); null for a NULL
// pattern.
const FoldedPattern* foldedPattern(sqlite3_context* context, sqlite3_value* patternValue,
                                   int patternArgument, int flags,
                                   std::unique_ptr<FoldedPattern>* made) {
  const auto* pattern =
      static_cast<const FoldedPattern*>(sqlite3_get_auxdata(context, patternArgument));
  if (pattern) return pattern;
  const auto text = textArgument(patternValue);
  if (!text) return nullptr;
  const int options = StringMatching::optionsForSqlFlags(flags);
  *made = std::make_unique<FoldedPattern>();
  (*made)->folded = StringMatching::fold(*text, options);
  (*made)->ascii = (*made)->folded.toUtf8();
  (*made)->isAscii = isAscii((*made)->ascii);
  (*made)->caseInsensitive = (options & kvp::CaseInsensitive) != 0;
  (*made)->latin1 = &latin1Folds(options);
  return made->get();
}

bool searchValue(sqlite3_value* value, const FoldedPattern& pattern, int flags, int mode) {
  const unsigned char* bytes = sqlite3_value_text(value);
  const bool searchable =
      bytes != nullptr && !pattern.folded.isEmpty() &&
      (mode == CryptStoreStringFunctions::BeginsWith ||
       mode == CryptStoreStringFunctions::EndsWith || mode == CryptStoreStringFunctions::Contains);
  if (!searchable) return false;
  const QByteArrayView text(reinterpret_cast<const char*>(bytes), sqlite3_value_bytes(value));
  if (isAscii(text)) return asciiSearch(text, pattern, mode);
  // One buffer for the values of every row: no block per value.
  QString* const buffer = kvp::threadLocalOrNull<QString, struct FoldedValueTag>();
  QString own;  // once the thread's buffer is gone
  QString& folded = buffer ? *buffer : own;
  if (!foldLatin1(text, pattern, &folded))
    folded = StringMatching::fold(kvp::Utf8Text::decode(text),
                                  StringMatching::optionsForSqlFlags(flags));
  const QString& p = pattern.folded;
  return mode == CryptStoreStringFunctions::BeginsWith ? folded.startsWith(p)
         : mode == CryptStoreStringFunctions::EndsWith ? folded.endsWith(p)
                                                       : folded.contains(p);
}

void stringSearchCallback(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 4) {
    sqlite3_result_int(context, 0);
    return;
  }
  const int flags = sqlite3_value_int(argv[2]);
  const int mode = sqlite3_value_int(argv[3]);
  std::unique_ptr<FoldedPattern> made;
  const FoldedPattern* pattern = foldedPattern(context, argv[1], 1, flags, &made);
  sqlite3_result_int(context, pattern && searchValue(argv[0], *pattern, flags, mode) ? 1 : 0);
  // SQLite owns the pattern from here and may delete it at once.
  if (made) sqlite3_set_auxdata(context, 1, made.release(), deleteFoldedPattern);
}

// CryptStoreStringSearchAny(pattern, flags, mode, value...): whether any value holds the
// pattern. One call for a row's columns instead of one per column: the calls, not the
// comparisons, were most of a search over several columns.
void stringSearchAnyCallback(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc < 4) {
    sqlite3_result_int(context, 0);
    return;
  }
  const int flags = sqlite3_value_int(argv[1]);
  const int mode = sqlite3_value_int(argv[2]);
  std::unique_ptr<FoldedPattern> made;
  const FoldedPattern* pattern = foldedPattern(context, argv[0], 0, flags, &made);
  bool found = false;
  for (int i = 3; pattern && !found && i < argc; ++i)
    found = searchValue(argv[i], *pattern, flags, mode);
  sqlite3_result_int(context, found ? 1 : 0);
  if (made) sqlite3_set_auxdata(context, 0, made.release(), deleteFoldedPattern);
}

void likeCallback(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 3) {
    sqlite3_result_int(context, 0);
    return;
  }
  const auto value = textArgument(argv[0]);
  const auto pattern = textArgument(argv[1]);
  if (!value || !pattern) {
    sqlite3_result_int(context, 0);
    return;
  }
  const bool matches =
      CryptStoreStringFunctions::like(*value, *pattern, sqlite3_value_int(argv[2]));
  sqlite3_result_int(context, matches ? 1 : 0);
}

void foldCallback(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 2 || sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    // Numbers, keys, blobs and NULL compare as they are, as in memory.
    sqlite3_result_value(context, argv[0]);
    return;
  }
  const auto value = textArgument(argv[0]);
  resultText(context, CryptStoreStringFunctions::fold(value.value_or(QString()),
                                                      sqlite3_value_int(argv[1])));
}

void deleteRegularExpression(void* expression) {
  std::unique_ptr<QRegularExpression> owned(static_cast<QRegularExpression*>(expression));
}

// regexp(pattern, value [, flags]): the pattern is compiled once per statement and kept with
// the statement's constant argument.
void regexpCallback(sqlite3_context* context, int argc, sqlite3_value** argv) {
  const int options =
      argc == 3 ? StringMatching::optionsForSqlFlags(sqlite3_value_int(argv[2])) : 0;
  std::unique_ptr<QRegularExpression> compiled;
  const auto* expression = static_cast<const QRegularExpression*>(sqlite3_get_auxdata(context, 0));
  if (!expression) {
    const auto pattern = textArgument(argv[0]);
    if (!pattern) {
      sqlite3_result_int(context, 0);
      return;
    }
    compiled =
        std::make_unique<QRegularExpression>(StringMatching::regularExpression(*pattern, options));
    if (!compiled->isValid()) {
      const QByteArray message = QStringLiteral("invalid regular expression \"%1\": %2")
                                     .arg(*pattern, compiled->errorString())
                                     .toUtf8();
      sqlite3_result_error(context, message.constData(), int(message.size()));
      return;
    }
    expression = compiled.get();
  }
  const auto value = textArgument(argv[1]);
  sqlite3_result_int(context,
                     value && StringMatching::matches(*value, *expression, options) ? 1 : 0);
  // SQLite owns the expression from here and may delete it at once.
  if (compiled) sqlite3_set_auxdata(context, 0, compiled.release(), deleteRegularExpression);
}

}  // namespace

QString CryptStoreStringFunctions::fold(const QString& text, int flags) {
  return StringMatching::fold(text, StringMatching::optionsForSqlFlags(flags));
}

bool CryptStoreStringFunctions::stringSearch(const QString& value, const QString& pattern,
                                             int flags, int mode) {
  if (mode != BeginsWith && mode != EndsWith && mode != Contains) return false;
  return StringMatching::search(value, pattern, StringMatching::optionsForSqlFlags(flags),
                                static_cast<StringMatching::SearchMode>(mode));
}

bool CryptStoreStringFunctions::like(const QString& value, const QString& pattern, int flags) {
  return StringMatching::like(value, pattern, StringMatching::optionsForSqlFlags(flags));
}

bool CryptStoreStringFunctions::registerOn(sqlite3* database) {
  constexpr int textFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  const int results[] = {
      sqlite3_create_function_v2(database, "CryptStoreStringSearch", 4, textFlags, nullptr,
                                 stringSearchCallback, nullptr, nullptr, nullptr),
      sqlite3_create_function_v2(database, "CryptStoreStringSearchAny", -1, textFlags, nullptr,
                                 stringSearchAnyCallback, nullptr, nullptr, nullptr),
      sqlite3_create_function_v2(database, "CryptStoreLike", 3, textFlags, nullptr, likeCallback,
                                 nullptr, nullptr, nullptr),
      sqlite3_create_function_v2(database, "CryptStoreFold", 2, textFlags, nullptr, foldCallback,
                                 nullptr, nullptr, nullptr),
      sqlite3_create_function_v2(database, "regexp", 2, textFlags, nullptr, regexpCallback, nullptr,
                                 nullptr, nullptr),
      sqlite3_create_function_v2(database, "regexp", 3, textFlags, nullptr, regexpCallback, nullptr,
                                 nullptr, nullptr),
  };
  for (const int result : results) {
    if (result != SQLITE_OK) return false;
  }
  return true;
}
