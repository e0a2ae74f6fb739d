// The exports of the accounts library: the login dialog and account management. Each
// call creates, shows modally and frees its own dialog; nothing survives between calls.
#include "LoginUnit.h"
#include "ModifyUserUnit.h"
#include "SkinFile.h"
#include "UserInfo.h"

#include <QLineEdit>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstring>

namespace
{
// The user name as typed, in the store's encoding, cut at a whole character within 16
// bytes (a name the table holds always fits).
void copyUserName(const QString& user, char (&target)[17])
{
    QStringEncoder encoder("GB18030");
    QByteArray bytes;
    for (qsizetype i = 0; i < user.size();) {
        const qsizetype n = user[i].isHighSurrogate() && i + 1 < user.size() ? 2 : 1;
        const QByteArray next = encoder.encode(QStringView(user).mid(i, n));
        if (bytes.size() + next.size() > 16)
            break;
        bytes += next;
        i += n;
    }
    std::memset(target, 0, sizeof target);
    std::memcpy(target, bytes.constData(), size_t(bytes.size()));
}
// The name a login wrote into the record.
QString userName(const TUserInfo& user)
{
    QStringDecoder decoder("GB18030");
    return decoder(QByteArray(user.UserName, int(qstrnlen(user.UserName, sizeof user.UserName))));
}
} // namespace

extern "C" {

Q_DECL_EXPORT bool LoginDataBase(QWidget* owner, const char* caption, const char* skinFile,
                                 TUserInfo* user)
{
    TLoginForm form(owner);
    if (!form.tableOpen())
        return false;
    form.setWindowTitle(QString::fromUtf8(caption ? caption : ""));
    ApplySkinFileTo(&form, QString::fromUtf8(skinFile ? skinFile : ""));
    if (form.exec() != QDialog::Accepted)
        return false;
    if (user) {
        copyUserName(form.EditUser->text(), user->UserName);
        // The typed password stays inside this library.
        std::memset(user->Password, 0, sizeof user->Password);
        user->Rights[0] = form.administrator() ? '1' : '0';
        user->SignedIn = -1;
    }
    return true;
}

Q_DECL_EXPORT bool ModifyUserInfoAs(QWidget* owner, const char* skinFile, const TUserInfo* user)
{
    TModifyUserForm form(owner);
    form.setSkinFile(QString::fromUtf8(skinFile ? skinFile : ""));
    if (user && user->SignedIn != 0)
        form.setSignedIn(userName(*user));
    return form.exec() == QDialog::Accepted;
}

Q_DECL_EXPORT bool ModifyUserInfo(QWidget* owner, const char* skinFile)
{
    return ModifyUserInfoAs(owner, skinFile, nullptr);
}
}
