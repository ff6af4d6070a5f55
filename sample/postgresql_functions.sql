-- What PostgreSQL lacks to run schema.sql (its REAL columns read as double
-- precision, WITHOUT ROWID left out) and give the values SQLite gives:
--   * "+" joins two texts, as SQL Server's does (NULL with anything is NULL);
--   * ROUND(x, 2) of a double rounds it as a decimal and gives a double back;
--   * TOTAL is a SUM that gives 0.0 over no rows or only NULLs.
-- A division by a zero credit sum fails here, as on SQL Server, where SQLite
-- gives NULL; the sample school has none.

CREATE OPERATOR + (LEFTARG = text, RIGHTARG = text, FUNCTION = textcat);

CREATE FUNCTION round(x double precision, places integer) RETURNS double precision
  LANGUAGE sql IMMUTABLE STRICT AS 'SELECT round(x::numeric, places)::double precision';

CREATE AGGREGATE total(double precision) (SFUNC = float8pl, STYPE = double precision, INITCOND = '0');
