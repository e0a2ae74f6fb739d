-- Day rules: holidays (RuleKind 0, a day off: no timed events) and make-up days
-- (RuleKind 1: a week-template player reads the week library of WeekDay, 1 = Sunday …
-- 7 = Saturday, as the week libraries' keys count). A rule covers FirstDate to LastDate
-- ("YYYY-MM-DD"), every year from FirstDate's on when Yearly is 1, for one player
-- (PlayerId from 0) or for all (-1). Uid is the iCalendar UID of an imported rule.

CREATE TABLE IF NOT EXISTS DayRule (
    RuleID    VARCHAR(8)   NOT NULL PRIMARY KEY CHECK (length(RuleID) <= 8),
    RuleName  VARCHAR(50)  NOT NULL CHECK (length(RuleName) BETWEEN 1 AND 50),
    FirstDate VARCHAR(10)  NOT NULL
        CHECK (FirstDate GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'),
    LastDate  VARCHAR(10)  NOT NULL
        CHECK (LastDate GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'
               AND LastDate >= FirstDate),
    Yearly    SMALLINT     NOT NULL CHECK (Yearly IN (0, 1)),
    PlayerId  SMALLINT     NOT NULL CHECK (typeof(PlayerId) = 'integer'
                                           AND PlayerId BETWEEN -1 AND 32767),
    RuleKind  SMALLINT     NOT NULL CHECK (RuleKind IN (0, 1)),
    WeekDay   SMALLINT     CHECK (typeof(WeekDay) IN ('integer', 'null')
                                  AND (RuleKind = 0 OR WeekDay BETWEEN 1 AND 7)),
    Uid       VARCHAR(255) UNIQUE CHECK (length(Uid) <= 255)
);
