-- The schedule on a PostgreSQL server: the same tables, keys, indexes and checks as in
-- schedule.db. Names are unquoted (the server folds them to lower case), texts compare
-- by their bytes (COLLATE "C") as SQLite's do, and a time of day is "HH:MM:SS" text.
-- rowid numbers the rows in the order they were added, as SQLite's own row number does.
-- Every change of these tables is announced on the channel kelmarvoxen_schedule.

DO 'BEGIN
    CREATE DOMAIN time_of_day AS VARCHAR(8) COLLATE "C"
        CHECK (VALUE ~ ''^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$'');
EXCEPTION WHEN duplicate_object THEN NULL;
END';

CREATE TABLE IF NOT EXISTS EventLib (
    rowid     BIGINT       GENERATED ALWAYS AS IDENTITY UNIQUE,
    EventID   VARCHAR(8)   COLLATE "C" NOT NULL PRIMARY KEY,
    EventName VARCHAR(50)  COLLATE "C" UNIQUE,
    StartTime time_of_day,
    EndTime   time_of_day,
    Comment   VARCHAR(127) COLLATE "C",
    PlayMode  SMALLINT,
    Volume    SMALLINT
);

-- An event's files are held, shown and played in PlayDegree order.
CREATE TABLE IF NOT EXISTS FileLib (
    rowid      BIGINT        GENERATED ALWAYS AS IDENTITY UNIQUE,
    EventID    VARCHAR(8)    COLLATE "C" NOT NULL,
    PlayDegree VARCHAR(4)    COLLATE "C" NOT NULL,
    AudioFile  VARCHAR(4096) COLLATE "C" NOT NULL,
    PlayTimes  SMALLINT,
    Commen     VARCHAR(127)  COLLATE "C",
    PRIMARY KEY (EventID, PlayDegree)
);

-- A file occurs at most once in an event.
CREATE UNIQUE INDEX IF NOT EXISTS TableFilelibIndex1 ON FileLib (EventID, AudioFile);

CREATE TABLE IF NOT EXISTS Timerlib (
    rowid     BIGINT       GENERATED ALWAYS AS IDENTITY UNIQUE,
    ID        VARCHAR(20)  COLLATE "C" NOT NULL,
    EventID   VARCHAR(8)   COLLATE "C" NOT NULL,
    PlayerId  SMALLINT     NOT NULL,
    EventType VARCHAR(2)   COLLATE "C",
    EventName VARCHAR(50)  COLLATE "C",
    Comment   VARCHAR(127) COLLATE "C"
);

-- An event stands at most once in one library for one player.
CREATE UNIQUE INDEX IF NOT EXISTS TimerlibEntry ON Timerlib (ID, PlayerId, EventID);

-- Whoever changes the schedule (a designer, a script), every console hears of it once
-- the change is committed.
CREATE OR REPLACE FUNCTION kelmarvoxen_schedule_changed() RETURNS trigger
LANGUAGE plpgsql AS 'BEGIN
    PERFORM pg_notify(''kelmarvoxen_schedule'', TG_TABLE_NAME);
    RETURN NULL;
END';

CREATE OR REPLACE TRIGGER EventLibChanged AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE
    ON EventLib FOR EACH STATEMENT EXECUTE FUNCTION kelmarvoxen_schedule_changed();
CREATE OR REPLACE TRIGGER FileLibChanged AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE
    ON FileLib FOR EACH STATEMENT EXECUTE FUNCTION kelmarvoxen_schedule_changed();
CREATE OR REPLACE TRIGGER TimerlibChanged AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE
    ON Timerlib FOR EACH STATEMENT EXECUTE FUNCTION kelmarvoxen_schedule_changed();
