#pragma once
// The dashboard's access code. The settings file keeps only a salted PBKDF2 hash of it
// ("pbkdf2-sha256$<iterations>$<salt base64>$<key base64>"), never the code; comparisons take the same time
// whatever position the first differing byte is at.

#include <QByteArray>
#include <QHash>
#include <QString>

namespace web {

inline constexpr int AccessIterations = 20000;
// The server window refuses shorter codes: with the wrong-code backoff below, eight characters cannot be
// guessed in the lifetime of an event.
inline constexpr int MinAccessCodeLength = 8;

// A new salted hash of `code`; empty for an empty code (no access code).
QString hashAccessCode(const QString& code, int iterations = AccessIterations);
// True when `code` matches the stored hash. A malformed hash matches nothing.
bool accessCodeMatches(const QString& storedHash, const QString& code);
// Compares in time that depends only on the lengths.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

// The code inside an "Authorization: Bearer" value. Browsers send header bytes as Latin-1 and refuse
// characters beyond it, so the page sends "b64:" + the base64 (or base64url) of the code's UTF-8 bytes;
// scripts and Prometheus send the code itself as UTF-8; a page from before that sent a Latin-1 byte for
// "ü" still works (bytes that are not UTF-8 are read as Latin-1).
QString codeFromBearer(const QByteArray& token);

// Wrong codes per remote address. The first `freeTries` wrong codes cost nothing; after them each further
// try must wait twice as long as the one before (startMs, 2 x startMs, ... up to maxMs) from the last
// wrong code. A right code clears the address. Times are ms of any monotonic clock; the caller gives them,
// so tests need not sleep. Addresses quiet for `forgetMs` are forgotten; at most `maxAddresses` are kept.
class WrongCodeBackoff
{
public:
    struct Policy
    {
        int freeTries = 5;
        qint64 startMs = 1000;
        qint64 maxMs = 60000;
        qint64 forgetMs = 15 * 60 * 1000;
        int maxAddresses = 4096;
    };
    WrongCodeBackoff() = default;
    explicit WrongCodeBackoff(const Policy& policy) : m_policy(policy) {}
    void setPolicy(const Policy& policy) { m_policy = policy; }
    const Policy& policy() const { return m_policy; }

    // 0 when `address` may try a code at `nowMs`, else the ms it still has to wait.
    qint64 waitMs(const QString& address, qint64 nowMs) const;
    // Records a wrong code; true when this one made the address wait for the first time (log it once).
    bool wrong(const QString& address, qint64 nowMs);
    void right(const QString& address) { m_entries.remove(address); }
    int wrongCount(const QString& address) const { return m_entries.value(address).wrong; }
    int addressCount() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        int wrong = 0;
        qint64 lastWrongMs = 0;
        qint64 allowedFromMs = 0;
    };
    void prune(qint64 nowMs);
    Policy m_policy;
    QHash<QString, Entry> m_entries;
};

} // namespace web
