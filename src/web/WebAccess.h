#pragma once
// The dashboard's access code. The settings file keeps only a salted PBKDF2 hash of it
// ("pbkdf2-sha256$<iterations>$<salt base64>$<key base64>"), never the code; comparisons take the same time
// whatever position the first differing byte is at.

#include <QByteArray>
#include <QString>

namespace web {

inline constexpr int AccessIterations = 20000;

// A new salted hash of `code`; empty for an empty code (no access code).
QString hashAccessCode(const QString& code, int iterations = AccessIterations);
// True when `code` matches the stored hash. A malformed hash matches nothing.
bool accessCodeMatches(const QString& storedHash, const QString& code);
// Compares in time that depends only on the lengths.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

} // namespace web
