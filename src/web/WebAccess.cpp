/*
 * Keeps the dashboard's access code as a salted PBKDF2-SHA256 record, checks codes against that
 * record, reads the code out of a bearer header value and slows down addresses that send wrong
 * codes. hashAccessCode writes the record that accessCodeMatches later parses; both go through the
 * same key derivation, and the final comparison goes through constantTimeEquals. WrongCodeBackoff
 * keeps one entry per address in a hash: wrong() lengthens the wait, waitMs() reads it and prune()
 * keeps the table within maxAddresses.
 */
#include "web/WebAccess.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>

namespace web {

namespace {

constexpr int KeyLength = 32;

QByteArray derive(const QString& code, const QByteArray& salt, int iterations)
{
    // The code enters as UTF-8 bytes, so hashing and checking agree for any characters, and the
    // derived key is always KeyLength (32) bytes.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, code.toUtf8(), salt, iterations, KeyLength);
}

} // namespace

QString hashAccessCode(const QString& code, int iterations)
{
    if (code.isEmpty())
        return {};
    // Sixteen fresh random bytes per call, so the same code gives a different record each time.
    // With the default 20000 iterations the record reads "pbkdf2-sha256$20000$", then 24 base64
    // characters of salt, "$" and 44 of key.
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derive(code, salt, iterations).toBase64()));
}

bool accessCodeMatches(const QString& storedHash, const QString& code)
{
    // Base64 never contains '$', so a well-formed record splits into exactly four parts.
    const QStringList parts = storedHash.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // Bounded so that a hand-edited settings file cannot make every request take minutes.
    if (!ok || iterations < 1 || iterations > 1000000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray key = QByteArray::fromBase64(parts[3].toLatin1());
    // A key of any other length could never equal a derived one; refusing it here also skips the
    // costly derivation.
    if (salt.isEmpty() || key.size() != KeyLength)
        return false;
    return constantTimeEquals(derive(code, salt, iterations), key);
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // Every byte pair is visited and the differences ORed together with no early exit; only the
    // length check above can end sooner.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace web

namespace web {

QString codeFromBearer(const QByteArray& token)
{
    const QByteArray t = token.trimmed();
    const auto asUtf8 = [](const QByteArray& bytes, QString* out) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        *out = utf8(bytes);
        return !utf8.hasError();
    };
    QString code;
    // Base64url is tried first, then standard base64; both abort on any foreign character, so a
    // token containing '+' or '/' fails the first and passes the second. An empty or non-UTF-8
    // result falls through, and the whole token, prefix included, is read as below.
    if (t.startsWith("b64:")) {
        const auto decoded = QByteArray::fromBase64Encoding(
            t.mid(4), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        const auto plain = decoded ? decoded
                                   : QByteArray::fromBase64Encoding(t.mid(4), QByteArray::AbortOnBase64DecodingErrors);
        if (plain && !plain.decoded.isEmpty() && asUtf8(plain.decoded, &code))
            return code;
    }
    // Plain UTF-8 as scripts send it; bytes that are not valid UTF-8, such as a lone 0xFC, end as
    // Latin-1, here "ü".
    if (asUtf8(t, &code))
        return code;
    return QString::fromLatin1(t);
}

qint64 WrongCodeBackoff::waitMs(const QString& address, qint64 nowMs) const
{
    const auto it = m_entries.constFind(address);
    // An unknown address, or one whose wait has run out, may try at once.
    if (it == m_entries.cend() || nowMs >= it->allowedFromMs)
        return 0;
    return it->allowedFromMs - nowMs;
}

bool WrongCodeBackoff::wrong(const QString& address, qint64 nowMs)
{
    // Only a new address can grow the table, so pruning runs only when one would go past
    // maxAddresses.
    if (!m_entries.contains(address) && int(m_entries.size()) >= m_policy.maxAddresses)
        prune(nowMs);
    Entry& e = m_entries[address];
    if (e.wrong > 0 && nowMs - e.lastWrongMs > m_policy.forgetMs)
        e = Entry{}; // quiet long enough: a fresh start
    ++e.wrong;
    e.lastWrongMs = nowMs;
    // With the default five free tries, wrong codes 1 to 4 give over 0 and no wait; the 5th gives
    // 1 and a wait of startMs.
    const int over = e.wrong - m_policy.freeTries + 1; // 1 after the last free wrong code
    if (over < 1)
        return false;
    qint64 wait = m_policy.startMs;
    // Doubling stops once maxMs is reached, so a long series cannot overflow. Defaults: 5th wrong
    // code 1000 ms, 6th 2000, 7th 4000, and so on up to the 11th at 64000, which is cut to 60000.
    for (int i = 1; i < over && wait < m_policy.maxMs; ++i)
        wait *= 2;
    e.allowedFromMs = nowMs + std::min(wait, m_policy.maxMs);
    // True only on the first waiting step of a series; after a reset by forgetMs it can be true
    // again.
    return over == 1;
}

void WrongCodeBackoff::prune(qint64 nowMs)
{
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = nowMs - it->lastWrongMs > m_policy.forgetMs ? m_entries.erase(it) : std::next(it);
    // Still full (a host with very many addresses): the longest quiet ones go.
    while (int(m_entries.size()) >= m_policy.maxAddresses) {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->lastWrongMs < oldest->lastWrongMs)
                oldest = it;
        m_entries.erase(oldest);
    }
}

} // namespace web
