#pragma once
// The operators of the console in the table Operator (operator.db): rights, password
// hashes (Argon2id strings with their own salt) and adding an operator. Passwords are
// compared exactly, letter case counting. No password, hash or typed text is logged.
#include <QString>

class TTable;

inline const QString OperatorTable = QStringLiteral("Operator");
inline const QString AdministratorRights = QStringLiteral("administrators");
inline const QString GuestRights = QStringLiteral("guest");
// Names and passwords as typed are at most this many characters.
constexpr int OperatorTextLength = 16;
// A user name is at most this many bytes of GB18030 as well (eight Chinese characters,
// sixteen Latin letters): the sign-in record TUserInfo carries it in a field of 16 bytes
// and a NUL, and the table's User column counts bytes for it.
constexpr int UserNameBytes = 16;
// An administrator's password has at least this many characters.
constexpr int AdministratorPasswordMinLength = 8;

// Whether a user name is not empty and fits UserNameBytes.
bool UserNameFits(const QString& user);

// "administrators" in any letter case.
bool IsAdministrator(const QString& popedom);

// The stored form of a password; raises EKvError when the hash cannot be made.
QString HashPassword(const QString& password);
// Whether a stored Pass is a hash string rather than a password kept as typed by an
// older installation.
bool IsPasswordHash(const QString& stored);
// Whether a stored Pass should be made again: kept as typed, or a hash made with
// another algorithm or weaker limits than HashPassword's.
bool PasswordNeedsRehash(const QString& stored);
// Whether the typed password is the stored one: a hash is verified (taking the hash's
// time), a value kept as typed is compared exactly.
bool PasswordMatches(const QString& typed, const QString& stored);
// Spends the time of a verification, for a user that does not exist, so that a wrong
// name answers no faster than a wrong password.
void SpendPasswordCheck(const QString& typed);

// Writes a hash made by HashPassword into the table's current row. Raises EKvError when
// it cannot be written; the row then stays as it was.
void StorePasswordHash(TTable& table, const QString& hash);
// On the table's current row, after a successful check (PasswordNeedsRehash): the
// stored Pass replaced by the fresh hash. A failure is logged and leaves the row as it was.
void ReplaceStoredPassword(TTable& table, const QString& hash);
// Replaces every password kept as typed in the open operator table by its hash, so that
// none lasts until its operator signs in. Gives the number replaced; raises EKvError
// when one cannot be written (the ones before it stay hashed).
int HashClearPasswords(TTable& table);

enum class TAddOperator { Added, Exists };
// Adds a row (User and Name := user, Pass := the hash, Popedom := administrators or
// guest) to the open table, unless the user exists. Raises EKvError when the row cannot
// be written; the table is then back in browse state.
TAddOperator AddOperator(TTable& table, const QString& user, const QString& password,
                         bool administrator);
// The same with the password's hash already made (HashPassword).
TAddOperator AddOperatorHashed(TTable& table, const QString& user, const QString& hash,
                               bool administrator);
