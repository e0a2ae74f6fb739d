// The database server's connection string on any text. What the setup prints and writes
// to server.conf holds no secret as libpq itself reads it (no password or sslpassword
// with a value), and nothing handed to Qt's driver as its connect options holds a ";"
// (which the driver would turn into a space, changing the setting).
#include "Database.h"
#include "FuzzFile.h"
#include "ServerConf.h"

namespace
{
void checkParts(const QString& connInfo)
{
    try {
        const TServerConnect parts = ServerConnectParts(connInfo);
        kvfuzz::require(!parts.options.contains(';'));
    } catch (const EDatabaseError&) {
        // refused with its reason
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    kvfuzz::require(!ConnInfoHoldsSecret(ConnInfoWithoutPassword(text)));
    checkParts(text);
    try {
        const TServerConnInfo checked(text); // what server.conf would hold
        kvfuzz::require(!ConnInfoHoldsSecret(checked.text()));
        checkParts(checked.text());
        kvfuzz::require(ServerConnectParts(checked.text()).password.isEmpty());
    } catch (const EDatabaseError&) {
        // refused with its reason
    }
    return 0;
}
