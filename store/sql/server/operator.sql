-- The operators on a PostgreSQL server: the same table as in operator.db. "user" is a
-- word of the server's SQL and stays quoted; the other names are unquoted (the server
-- folds them to lower case). Pass holds a salted one-way hash of the password.
-- VARCHAR(n) counts characters; the store holds "user" to 16 bytes of GB18030 as well,
-- for the sign-in record's field of fixed size (see operator.sql).

CREATE TABLE IF NOT EXISTS Operator (
    rowid   BIGINT       GENERATED ALWAYS AS IDENTITY UNIQUE,
    "user"  VARCHAR(16)  COLLATE "C" NOT NULL PRIMARY KEY,
    Pass    VARCHAR(128) COLLATE "C",
    Name    VARCHAR(16)  COLLATE "C",
    Popedom VARCHAR(32)  COLLATE "C"
);
