-- The operators of the console. Pass holds a salted one-way hash of the password
-- (an Argon2id string is 97 characters).
--
-- VARCHAR(n) holds at most n characters: the store counts them when a row is posted and
-- refuses a longer value, and the checks here bound them too. One column counts bytes
-- instead: "User" holds at most 16 bytes of GB18030 (eight Chinese characters, sixteen
-- Latin letters), which the store checks (GbByteSizedColumns), because the sign-in record
-- that carries a user name to the console keeps it in a field of 16 bytes and a NUL.

CREATE TABLE IF NOT EXISTS Operator (
    "User"  VARCHAR(16)  NOT NULL PRIMARY KEY CHECK (length("User") <= 16),
    Pass    VARCHAR(128) CHECK (length(Pass) <= 128),
    Name    VARCHAR(16)  CHECK (length(Name) <= 16),
    Popedom VARCHAR(32)  CHECK (length(Popedom) <= 32)
);

