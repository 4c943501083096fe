#pragma once

#include <QString>

// The login password is kept only as a salted, slow hash:
// "pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>". Nothing in the
// store can be turned back into the password.
namespace passwordhash {

constexpr int kDefaultIterations = 150000;

QString hash(const QString& password, int iterations = kDefaultIterations);
// Recomputes the hash with the stored salt and iterations; false for any other
// form of `stored`.
bool verify(const QString& password, const QString& stored);

}  // namespace passwordhash
