-- A change is announced with its schema and table ("site1.timerlib"): the consoles of
-- one schema do not reload for every change made in another schema of the database.
CREATE OR REPLACE FUNCTION kelmarvoxen_schedule_changed() RETURNS trigger
LANGUAGE plpgsql AS 'BEGIN
    PERFORM pg_notify(''kelmarvoxen_schedule'', TG_TABLE_SCHEMA || ''.'' || TG_TABLE_NAME);
    RETURN NULL;
END';
