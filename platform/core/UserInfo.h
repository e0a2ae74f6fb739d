#pragma once
// The signed-in operator record that the console owns and the accounts library fills
// (all zero while nobody has signed in), and the accounts library's exports. The record
// is 48 bytes, laid out byte by byte.
#include <cstddef>
#include <cstdint>

class QWidget;

#pragma pack(push, 1)
struct TUserInfo {
    // The user name as typed, GB18030, NUL-terminated. The operator table holds a user
    // name to 16 bytes of GB18030 (not 16 characters, as its other texts), so a stored
    // name always fits here whole.
    char UserName[17] = {};
    // Kept zero: the typed password is never carried out of the accounts library.
    char Password[17] = {};
    // First byte '1' for an administrator, '0' otherwise; the rest stay as they are.
    char Rights[10] = {};
    // 0 until a login succeeds, then -1 (little-endian, as on every target here).
    int32_t SignedIn = 0;
};
#pragma pack(pop)

static_assert(sizeof(TUserInfo) == 48);
static_assert(offsetof(TUserInfo, UserName) == 0);
static_assert(offsetof(TUserInfo, Password) == 17);
static_assert(offsetof(TUserInfo, Rights) == 34);
static_assert(offsetof(TUserInfo, SignedIn) == 44);

// The accounts library's file in the program folder and its exports (C linkage; texts
// are UTF-8, the skin file may name no file).
inline constexpr const char* AccountsLibraryName = "libQuillon.so";
inline constexpr const char* LoginDataBaseExport = "LoginDataBase";
inline constexpr const char* ModifyUserInfoExport = "ModifyUserInfo";
// Account management for the operator of the record: an administrator sets a new
// password for another operator without the old one.
inline constexpr const char* ModifyUserInfoAsExport = "ModifyUserInfoAs";
using TLoginDataBase = bool (*)(QWidget* owner, const char* caption, const char* skinFile,
                                TUserInfo* user);
using TModifyUserInfo = bool (*)(QWidget* owner, const char* skinFile);
using TModifyUserInfoAs = bool (*)(QWidget* owner, const char* skinFile, const TUserInfo* user);
