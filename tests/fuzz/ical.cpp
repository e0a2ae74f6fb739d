// The holiday calendar reader on any bytes: it gives rules the table can hold or refuses
// the file with a line inside it, and nothing else.
#include "HolidayCalendar.h"

#include <cstdlib>

namespace
{
void require(bool holds)
{
    if (!holds)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        for (const TDayRule& rule : ReadHolidayCalendar(text)) {
            require(rule.First.isValid() && rule.First <= rule.Last);
            const qsizetype name = rule.Name.toUcs4().size();
            require(name >= 1 && name <= DayRuleNameLength);
            const qsizetype uid = rule.Uid.toUcs4().size();
            require(uid >= 1 && uid <= DayRuleUidLength);
            require(rule.PlayerId == AllPlayers && rule.Kind == TDayRuleKind::DayOff);
        }
    } catch (const EHolidayCalendar& e) {
        require(e.line() >= 0 && e.line() <= text.count('\n') + 1);
    }
    return 0;
}
