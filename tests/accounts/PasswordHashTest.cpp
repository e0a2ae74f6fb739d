// Password hashes: Argon2id strings with a salt of their own, compared exactly.
#include "OperatorAccounts.h"

#include <gtest/gtest.h>
#include <sodium.h>

TEST(PasswordHash, EachHashHasItsOwnSaltAndOnlyTheExactPasswordMatches)
{
    const QString first = HashPassword("Pass 密码");
    const QString second = HashPassword("Pass 密码");
    EXPECT_TRUE(first.startsWith("$argon2id$"));
    EXPECT_NE(first, second);
    EXPECT_LE(first.size(), 128) << "the width of Pass";
    for (const QString& hash : {first, second}) {
        EXPECT_TRUE(IsPasswordHash(hash));
        EXPECT_TRUE(PasswordMatches("Pass 密码", hash));
        EXPECT_FALSE(PasswordMatches("pass 密码", hash));
        EXPECT_FALSE(PasswordMatches("Pass 密码 ", hash));
        EXPECT_FALSE(PasswordMatches("", hash));
    }
    EXPECT_FALSE(IsPasswordHash("Clear9"));
    EXPECT_TRUE(PasswordMatches("Clear9", "Clear9"));
    EXPECT_FALSE(PasswordMatches("clear9", "Clear9"));
}

namespace
{
// A hash with libsodium's interactive costs, as older installations stored them.
QString interactiveHash(const char* password)
{
    char hash[crypto_pwhash_STRBYTES];
    EXPECT_EQ(sodium_init() >= 0, true);
    EXPECT_EQ(crypto_pwhash_str(hash, password, qstrlen(password),
                                crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                crypto_pwhash_MEMLIMIT_INTERACTIVE),
              0);
    return QString::fromLatin1(hash);
}
} // namespace

TEST(PasswordHash, AStoredFormWithOtherCostsIsToBeHashedAfresh)
{
    const QString older = interactiveHash("Pw1");
    EXPECT_TRUE(PasswordMatches("Pw1", older)) << "still checked with its own costs";
    EXPECT_TRUE(PasswordNeedsRehash(older));
    EXPECT_TRUE(PasswordNeedsRehash("Clear9"));
    EXPECT_TRUE(PasswordNeedsRehash(QString(older).replace("$argon2id$", "$argon2i$")));
    const QString fresh = HashPassword("Pw1");
    EXPECT_FALSE(PasswordNeedsRehash(fresh));
    // Less memory than the interactive costs: a sign-in lifts the console's memory less.
    EXPECT_TRUE(fresh.contains("$m=24576,t=4,p=1$")) << qPrintable(fresh);
}
