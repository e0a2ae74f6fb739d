// Password hashes: Argon2id strings with a salt of their own, compared exactly.
#include "OperatorAccounts.h"

#include <gtest/gtest.h>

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
