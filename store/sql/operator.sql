-- The operators of the console. Pass holds a salted one-way hash of the password
-- (an Argon2id string is 97 characters).
--
-- VARCHAR(n) holds at most n bytes of GB18030 text: the store measures the bytes when a
-- row is posted and refuses a longer value; the checks here bound the characters.

CREATE TABLE IF NOT EXISTS Operator (
    "User"  VARCHAR(16)  NOT NULL PRIMARY KEY CHECK (length("User") <= 16),
    Pass    VARCHAR(128) CHECK (length(Pass) <= 128),
    Name    VARCHAR(16)  CHECK (length(Name) <= 16),
    Popedom VARCHAR(32)  CHECK (length(Popedom) <= 32)
);

