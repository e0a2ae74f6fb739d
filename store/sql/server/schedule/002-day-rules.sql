-- Day rules on a PostgreSQL server: the same table as in schedule.db, announced on
-- kelmarvoxen_schedule like the rest of the schedule.

CREATE TABLE IF NOT EXISTS DayRule (
    rowid     BIGINT       GENERATED ALWAYS AS IDENTITY UNIQUE,
    RuleID    VARCHAR(8)   COLLATE "C" NOT NULL PRIMARY KEY,
    RuleName  VARCHAR(50)  COLLATE "C" NOT NULL CHECK (length(RuleName) >= 1),
    FirstDate VARCHAR(10)  COLLATE "C" NOT NULL
        CHECK (FirstDate ~ '^[0-9]{4}-[01][0-9]-[0-3][0-9]$'),
    LastDate  VARCHAR(10)  COLLATE "C" NOT NULL
        CHECK (LastDate ~ '^[0-9]{4}-[01][0-9]-[0-3][0-9]$' AND LastDate >= FirstDate),
    Yearly    SMALLINT     NOT NULL CHECK (Yearly IN (0, 1)),
    PlayerId  SMALLINT     NOT NULL CHECK (PlayerId >= -1),
    RuleKind  SMALLINT     NOT NULL CHECK (RuleKind IN (0, 1)),
    WeekDay   SMALLINT     CHECK (RuleKind = 0 OR WeekDay BETWEEN 1 AND 7),
    Uid       VARCHAR(255) COLLATE "C" UNIQUE
);

CREATE OR REPLACE TRIGGER DayRuleChanged AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE
    ON DayRule FOR EACH STATEMENT EXECUTE FUNCTION kelmarvoxen_schedule_changed();
