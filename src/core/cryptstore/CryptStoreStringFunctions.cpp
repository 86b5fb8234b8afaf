#include "CryptStoreStringFunctions.h"

#include <sqlite3.h>

#include <QtCore/QList>

#include <functional>
#include <optional>

namespace {

struct LikeElement
{
    enum Kind { Run, Star, Question } kind;
    QString text;  // the unescaped run
};

std::optional<QString> textArgument(sqlite3_value* value)
{
    const unsigned char* bytes = sqlite3_value_text(value);
    if (bytes == nullptr)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes), sqlite3_value_bytes(value));
}

QString unescapedRun(QString run)
{
    run.replace(QStringLiteral("\\?"), QStringLiteral("?"));
    run.replace(QStringLiteral("\\*"), QStringLiteral("*"));
    run.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return run;
}

QList<LikeElement> likeElements(const QString& pattern)
{
    QList<LikeElement> elements;
    QString run;
    bool escaped = false;
    const auto flushRun = [&] {
        if (!run.isEmpty()) {
            elements.append(LikeElement{LikeElement::Run, unescapedRun(run)});
            run.clear();
        }
    };
    for (const QChar c : pattern) {
        if (c == QLatin1Char('\\')) {
            escaped = !escaped;
            run.append(c);
        } else if ((c == QLatin1Char('*') || c == QLatin1Char('?')) && !escaped) {
            flushRun();
            elements.append(LikeElement{c == QLatin1Char('*') ? LikeElement::Star : LikeElement::Question, {}});
        } else {
            escaped = false;
            run.append(c);
        }
    }
    flushRun();
    return elements;
}

void stringSearchCallback(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 4) {
        sqlite3_result_int(context, 0);
        return;
    }
    const auto value = textArgument(argv[0]);
    const auto pattern = textArgument(argv[1]);
    if (!value || !pattern) {
        sqlite3_result_int(context, 0);
        return;
    }
    const bool found = CryptStoreStringFunctions::stringSearch(*value, *pattern, sqlite3_value_int(argv[2]),
                                                               sqlite3_value_int(argv[3]));
    sqlite3_result_int(context, found ? 1 : 0);
}

void likeCallback(sqlite3_context* context, int argc, sqlite3_value** argv)
{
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
    const bool matches = CryptStoreStringFunctions::like(*value, *pattern, sqlite3_value_int(argv[2]));
    sqlite3_result_int(context, matches ? 1 : 0);
}

}  // namespace

QString CryptStoreStringFunctions::folded(const QString& text, int flags)
{
    QString result = text;
    if (flags & DiacriticInsensitive) {
        result = result.normalized(QString::NormalizationForm_D);
        result.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    }
    if (flags & CaseInsensitive)
        result = result.toCaseFolded();
    return result;
}

bool CryptStoreStringFunctions::findWithin(const QString& text, const QString& pattern, int flags)
{
    return folded(text, flags).contains(folded(pattern, flags));
}

bool CryptStoreStringFunctions::stringSearch(const QString& value, const QString& pattern, int flags, int mode)
{
    const qsizetype n = value.size();
    const qsizetype k = pattern.size();
    if (n < k)
        return false;
    QString range;
    switch (mode) {
    case Contains: range = value; break;
    case EndsWith: range = value.mid(n - k); break;
    case BeginsWith: range = value.left(k); break;
    default: return false;
    }
    return findWithin(range, pattern, flags);
}

bool CryptStoreStringFunctions::like(const QString& value, const QString& pattern, int flags)
{
    const QList<LikeElement> elements = likeElements(pattern);
    if (elements.isEmpty())
        return false;

    // Backtracks only at stars: each star tries the rest of the pattern at every later position.
    const std::function<bool(qsizetype, qsizetype)> matchFrom = [&](qsizetype element, qsizetype position) -> bool {
        for (; element < elements.size(); ++element) {
            const LikeElement& e = elements.at(element);
            switch (e.kind) {
            case LikeElement::Question:
                if (position >= value.size())
                    return false;
                ++position;
                break;
            case LikeElement::Run:
                if (value.size() - position < e.text.size())
                    return false;
                if (!findWithin(value.mid(position, e.text.size()), e.text, flags))
                    return false;
                position += e.text.size();
                break;
            case LikeElement::Star:
                if (element == elements.size() - 1)
                    return true;
                for (qsizetype p = position; p <= value.size(); ++p) {
                    if (matchFrom(element + 1, p))
                        return true;
                }
                return false;
            }
        }
        return position == value.size();
    };
    return matchFrom(0, 0);
}

bool CryptStoreStringFunctions::registerOn(sqlite3* database)
{
    const int search = sqlite3_create_function_v2(database, "CryptStoreStringSearch", 4, SQLITE_UTF8, nullptr,
                                                  stringSearchCallback, nullptr, nullptr, nullptr);
    const int like = sqlite3_create_function_v2(database, "CryptStoreLike", 3, SQLITE_UTF8, nullptr,
                                                likeCallback, nullptr, nullptr, nullptr);
    return search == SQLITE_OK && like == SQLITE_OK;
}
