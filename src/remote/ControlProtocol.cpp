/*
 * Reads request lines and writes reply lines. parseRequest first checks the whole line with
 * QJsonDocument. It then takes the id as raw text through a small byte scanner, so the id can be
 * echoed back byte for byte, and takes method and params from the parsed object. The scanner
 * assumes valid JSON because of that check. encodeReply splices the raw id into the front of a
 * compact body.
 */
#include "remote/ControlProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ControlProtocol {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void skipSpace(const QByteArray &json, qsizetype &i)
{
    while (i < json.size() && isSpace(json.at(i)))
        ++i;
}

// From the opening quote to just past the closing one.
void skipString(const QByteArray &json, qsizetype &i)
{
    // Starts past the opening quote. A backslash skips the next byte, so \" does not end the
    // string. An unclosed string leaves i at the end.
    for (++i; i < json.size(); ++i) {
        if (json.at(i) == '\\')
            ++i;
        else if (json.at(i) == '"') {
            ++i;
            return;
        }
    }
}

void skipValue(const QByteArray &json, qsizetype &i)
{
    if (i >= json.size())
        return;
    const char c = json.at(i);
    if (c == '"') {
        skipString(json, i);
        return;
    }
    // Counts depth over both bracket kinds and steps over whole strings, so a "]" inside a string
    // does not count. Example: in [1,"]"] the depth goes to 1 and back to 0 at the last "]".
    if (c == '{' || c == '[') {
        int depth = 0;
        while (i < json.size()) {
            const char d = json.at(i);
            if (d == '"') {
                skipString(json, i);
                continue;
            }
            if (d == '{' || d == '[')
                ++depth;
            else if (d == '}' || d == ']')
                --depth;
            ++i;
            // The depth is checked after the step, so i ends just past the matching closer.
            if (depth == 0)
                return;
        }
        return;
    }
    // A number, true, false or null runs up to a blank, a comma or a closing bracket.
    while (i < json.size() && !isSpace(json.at(i)) && json.at(i) != ',' && json.at(i) != '}' && json.at(i) != ']')
        ++i;
}

} // namespace

QByteArray rawMember(const QByteArray &json, const QString &name)
{
    QByteArray found;
    qsizetype i = 0;
    skipSpace(json, i);
    // Text that is not an object has no members, so the result is empty.
    if (i >= json.size() || json.at(i) != '{')
        return found;
    ++i;
    for (;;) {
        skipSpace(json, i);
        if (i >= json.size() || json.at(i) != '"')
            return found;
        const qsizetype keyStart = i;
        skipString(json, i);
        // quotedKey still holds both quotes.
        const QByteArray quotedKey = json.mid(keyStart, i - keyStart);
        // A key with escapes is read by the JSON reader itself.
        const QString key = quotedKey.contains('\\')
                                ? QJsonDocument::fromJson("[" + quotedKey + "]").array().at(0).toString()
                                : QString::fromUtf8(quotedKey.mid(1, quotedKey.size() - 2));
        skipSpace(json, i);
        if (i >= json.size() || json.at(i) != ':')
            return found;
        ++i;
        skipSpace(json, i);
        const qsizetype valueStart = i;
        // The value's text stops before any trailing blanks: {"id": 12345678901234567890 } gives
        // the digits exactly, with no rounding to a double.
        skipValue(json, i);
        // The last of repeated members counts, as with the JSON reader.
        if (key == name)
            found = json.mid(valueStart, i - valueStart);
        skipSpace(json, i);
        if (i >= json.size() || json.at(i) != ',')
            return found;
        ++i;
    }
}

bool parseRequest(const QByteArray &line, Request &request, QJsonObject &errorBody)
{
    request = Request();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
    // A syntax error gets the parser's own message. Valid JSON that is not an object gets a fixed
    // message. On this path the id stays "null" because request was just reset.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        errorBody = error(Code::ParseError, parseError.error != QJsonParseError::NoError
                                                ? parseError.errorString()
                                                : QStringLiteral("a request is a JSON object"));
        return false;
    }
    const QJsonObject object = doc.object();
    const QByteArray id = rawMember(line, QStringLiteral("id"));
    // Without an "id" member the id stays "null".
    if (!id.isEmpty())
        request.id = id;
    request.method = object.value(QStringLiteral("method")).toString();
    const QJsonValue params = object.value(QStringLiteral("params"));
    // An absent or null params becomes an empty object. An array or scalar is refused, and here
    // the error can carry the id just read.
    if (!params.isUndefined() && !params.isNull() && !params.isObject()) {
        errorBody = error(Code::BadParams, QStringLiteral("params is an object"));
        return false;
    }
    request.params = params.toObject();
    return true;
}

QByteArray encodeReply(const QByteArray &id, const QJsonObject &body)
{
    const QByteArray rest = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // rest is "{...}": the id goes first inside it.
    return "{\"id\":" + (id.isEmpty() ? QByteArrayLiteral("null") : id) + (body.isEmpty() ? "" : ",") + rest.mid(1);
}

} // namespace ControlProtocol
