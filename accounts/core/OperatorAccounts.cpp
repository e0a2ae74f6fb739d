#include "OperatorAccounts.h"

#include "AccountsLog.h"
#include "DataSet.h"
#include "Table.h"

#include <sodium.h>

namespace
{
// The costs of a hash. libsodium's interactive costs (2 passes over 64 MiB) would lift
// the console's memory by 64 MiB at every sign-in; four passes over 24 MiB cost an
// attacker about as much work per guess (3/4 of it) for 3/8 of the memory, and take
// about as long (some 60 ms on this class of machine). A stored hash with other costs is
// hashed afresh at its operator's next sign-in (PasswordNeedsRehash).
const unsigned long long OpsLimit = 4;
const size_t MemLimit = 24 * 1024 * 1024;

void initSodium()
{
    static const int ready = sodium_init();
    if (ready < 0)
        throw EKvError("The password library cannot start");
}

// The typed text as bytes, wiped when it goes.
class TSecret
{
public:
    explicit TSecret(const QString& text) : m_bytes(text.toUtf8()) {}
    ~TSecret() { sodium_memzero(m_bytes.data(), size_t(m_bytes.size())); }
    TSecret(const TSecret&) = delete;
    TSecret& operator=(const TSecret&) = delete;
    const char* data() const { return m_bytes.constData(); }
    unsigned long long size() const { return (unsigned long long)m_bytes.size(); }

private:
    QByteArray m_bytes;
};

// A hash of random bytes, made once, that no typed password matches.
const QByteArray& dummyHash()
{
    static const QByteArray hash = [] {
        unsigned char random[16];
        randombytes_buf(random, sizeof random);
        return HashPassword(QString::fromLatin1(
                                QByteArray(reinterpret_cast<char*>(random), sizeof random).toHex()))
            .toLatin1();
    }();
    return hash;
}
} // namespace

bool UserNameFits(const QString& user)
{
    return !user.isEmpty() && GbByteLength(user) <= UserNameBytes;
}

bool IsAdministrator(const QString& popedom)
{
    return popedom.compare(AdministratorRights, Qt::CaseInsensitive) == 0;
}

QString HashPassword(const QString& password)
{
    initSodium();
    const TSecret secret(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, secret.data(), secret.size(), OpsLimit, MemLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw EKvError("Not enough memory to hash a password");
    return QString::fromLatin1(out);
}

bool IsPasswordHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2id$")) ||
           stored.startsWith(QLatin1String("$argon2i$"));
}

bool PasswordNeedsRehash(const QString& stored)
{
    if (!stored.startsWith(QLatin1String("$argon2id$")))
        return true;
    initSodium();
    const QByteArray hash = stored.toLatin1();
    return crypto_pwhash_str_needs_rehash(hash.constData(), OpsLimit, MemLimit) != 0;
}

bool PasswordMatches(const QString& typed, const QString& stored)
{
    if (!IsPasswordHash(stored))
        return typed == stored;
    initSodium();
    const TSecret secret(typed);
    const QByteArray hash = stored.toLatin1();
    return crypto_pwhash_str_verify(hash.constData(), secret.data(), secret.size()) == 0;
}

void SpendPasswordCheck(const QString& typed)
{
    try {
        initSodium();
        const TSecret secret(typed);
        // Never matches; only its time counts.
        const int matched =
            crypto_pwhash_str_verify(dummyHash().constData(), secret.data(), secret.size());
        Q_UNUSED(matched);
    } catch (const EKvError& e) {
        qCWarning(kvAccounts) << "Password check:" << e.message();
    }
}

void StorePasswordHash(TTable& table, const QString& hash)
{
    table.edit();
    try {
        table.fieldByName("Pass").setAsString(hash);
        table.post();
    } catch (const EKvError& e) {
        // The row is left as it was; the caller tells the operator.
        qCWarning(kvAccounts) << "A password could not be stored, the edit is cancelled:"
                              << e.message();
        table.cancel();
        throw;
    }
}

void ReplaceStoredPassword(TTable& table, const QString& hash)
{
    try {
        StorePasswordHash(table, hash);
        qCInfo(kvAccounts) << "The password of an operator is now stored with a fresh hash";
    } catch (const EKvError& e) {
        qCWarning(kvAccounts) << "A stored password could not be replaced by a fresh hash:"
                              << e.message();
    }
}

int HashClearPasswords(TTable& table)
{
    int hashed = 0;
    for (table.first(); !table.eof(); table.next()) {
        const QString stored = table.fieldByName("Pass").asString();
        if (stored.isEmpty() || IsPasswordHash(stored))
            continue; // an empty one matches no login (an empty password is never checked)
        StorePasswordHash(table, HashPassword(stored));
        ++hashed;
    }
    if (hashed > 0)
        qCInfo(kvAccounts) << hashed << "passwords kept as typed are now stored hashed";
    return hashed;
}

TAddOperator AddOperator(TTable& table, const QString& user, const QString& password,
                         bool administrator)
{
    if (table.findKey({user}))
        return TAddOperator::Exists;
    return AddOperatorHashed(table, user, HashPassword(password), administrator);
}

TAddOperator AddOperatorHashed(TTable& table, const QString& user, const QString& hash,
                               bool administrator)
{
    if (table.findKey({user}))
        return TAddOperator::Exists;
    table.append();
    try {
        table.fieldByName("User").setAsString(user);
        table.fieldByName("Pass").setAsString(hash);
        table.fieldByName("Name").setAsString(user);
        table.fieldByName("Popedom").setAsString(administrator ? AdministratorRights : GuestRights);
        table.post();
    } catch (const EKvError& e) {
        // No row is added; the caller tells the operator.
        qCWarning(kvAccounts) << "An operator could not be added, the row is cancelled:"
                              << e.message();
        table.cancel();
        throw;
    }
    return TAddOperator::Added;
}
