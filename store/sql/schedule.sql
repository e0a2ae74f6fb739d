-- The schedule: events, the audio files of each event, and the calendar library
-- entries that place events into libraries for players.
--
-- VARCHAR(n) holds at most n characters: the store counts them when a row is posted and
-- refuses a longer value, and the checks here bound them too.
-- SMALLINT is a signed 16-bit integer. TIME is a time of day, stored as "HH:MM:SS".

CREATE TABLE IF NOT EXISTS EventLib (
    EventID   VARCHAR(8)   NOT NULL PRIMARY KEY CHECK (length(EventID) <= 8),
    EventName VARCHAR(50)  UNIQUE CHECK (length(EventName) <= 50),
    StartTime TIME         CHECK (StartTime GLOB '[0-2][0-9]:[0-5][0-9]:[0-5][0-9]'
                                  AND substr(StartTime, 1, 2) < '24'),
    EndTime   TIME         CHECK (EndTime GLOB '[0-2][0-9]:[0-5][0-9]:[0-5][0-9]'
                                  AND substr(EndTime, 1, 2) < '24'),
    Comment   VARCHAR(127) CHECK (length(Comment) <= 127),
    PlayMode  SMALLINT     CHECK (typeof(PlayMode) IN ('integer', 'null')
                                  AND PlayMode BETWEEN -32768 AND 32767),
    Volume    SMALLINT     CHECK (typeof(Volume) IN ('integer', 'null')
                                  AND Volume BETWEEN -32768 AND 32767)
);

-- An event's files are held, shown and played in PlayDegree order. Paths are kept whole
-- (up to the system's path limit), however long.
CREATE TABLE IF NOT EXISTS FileLib (
    EventID    VARCHAR(8)    NOT NULL CHECK (length(EventID) <= 8),
    PlayDegree VARCHAR(4)    NOT NULL CHECK (length(PlayDegree) <= 4),
    AudioFile  VARCHAR(4096) NOT NULL CHECK (length(AudioFile) <= 4096),
    PlayTimes  SMALLINT      CHECK (typeof(PlayTimes) IN ('integer', 'null')
                                    AND PlayTimes BETWEEN -32768 AND 32767),
    Commen     VARCHAR(127)  CHECK (length(Commen) <= 127),
    PRIMARY KEY (EventID, PlayDegree)
);

-- A file occurs at most once in an event.
CREATE UNIQUE INDEX IF NOT EXISTS TableFilelibIndex1 ON FileLib (EventID, AudioFile);

CREATE TABLE IF NOT EXISTS Timerlib (
    ID        VARCHAR(20)  NOT NULL CHECK (length(ID) <= 20),
    EventID   VARCHAR(8)   NOT NULL CHECK (length(EventID) <= 8),
    PlayerId  SMALLINT     NOT NULL CHECK (typeof(PlayerId) = 'integer'
                                           AND PlayerId BETWEEN -32768 AND 32767),
    EventType VARCHAR(2)   CHECK (length(EventType) <= 2),
    EventName VARCHAR(50)  CHECK (length(EventName) <= 50),
    Comment   VARCHAR(127) CHECK (length(Comment) <= 127)
);

-- An event stands at most once in one library for one player; the console looks a
-- library up by its key and the player.
CREATE UNIQUE INDEX IF NOT EXISTS TimerlibEntry ON Timerlib (ID, PlayerId, EventID);

