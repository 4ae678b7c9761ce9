-- Oracle stand-in for the tests, on PostgreSQL 15 + orafce.
--   oranull  Oracle NULL rules and functions the dictionary texts use (searched before pg_catalog)
--   oraemu   dictionary views answering in Oracle's terms, PLAN_TABLE, stored program fixtures
--   orafix   the connected user's own schema (EMP, DEPT, ...); orafix_scott another owner, SCOTT
-- Sessions use: SET search_path = orafix, oranull, oraemu, pg_catalog, public
-- Every statement is idempotent and keeps existing objects in place, so a process may load this file
-- while another one is reading the views.
SELECT pg_advisory_xact_lock(70700701);

CREATE SCHEMA IF NOT EXISTS oranull;
CREATE SCHEMA IF NOT EXISTS oraemu;
CREATE SCHEMA IF NOT EXISTS orafix;
CREATE SCHEMA IF NOT EXISTS orafix_scott;

------------------------------------------------------------------------------------------------------
-- NULL rules. Oracle's || ignores NULL operands (NULL only when both are NULL). The three operators
-- mirror pg_catalog's textcat, anytextcat and textanycat, so they resolve exactly as those do.
CREATE OR REPLACE FUNCTION oranull.cat(a text, b text) RETURNS text
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog AS
$$ SELECT CASE WHEN a IS NULL AND b IS NULL THEN NULL
          ELSE pg_catalog.textcat(coalesce(a, ''), coalesce(b, '')) END $$;
CREATE OR REPLACE FUNCTION oranull.cat(a anynonarray, b text) RETURNS text
LANGUAGE sql STABLE SET search_path = pg_catalog AS $$ SELECT oranull.cat(a::text, b) $$;
CREATE OR REPLACE FUNCTION oranull.cat(a text, b anynonarray) RETURNS text
LANGUAGE sql STABLE SET search_path = pg_catalog AS $$ SELECT oranull.cat(a, b::text) $$;
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_operator WHERE oprname = '||'
                   AND oprnamespace = 'oranull'::regnamespace AND oprleft = 'text'::regtype
                   AND oprright = 'text'::regtype) THEN
        CREATE OPERATOR oranull.|| (LEFTARG = text, RIGHTARG = text, FUNCTION = oranull.cat);
        CREATE OPERATOR oranull.|| (LEFTARG = anynonarray, RIGHTARG = text, FUNCTION = oranull.cat);
        CREATE OPERATOR oranull.|| (LEFTARG = text, RIGHTARG = anynonarray, FUNCTION = oranull.cat);
    END IF;
END $$;

-- DECODE(expr, search, result [, search, result]... [, default]): NULL matches NULL. Expression and
-- searches share one type; results are text, the default text or a number (shown as text, as Oracle
-- converts it to the first result's type).
DO $$
DECLARE
    pairs int;
    deftype text;
    args text;
    body text;
BEGIN
    FOR pairs IN 1..4 LOOP
        FOREACH deftype IN ARRAY ARRAY['', 'text', 'numeric'] LOOP
            args := 'e anycompatible';
            body := 'SELECT CASE';
            FOR i IN 1..pairs LOOP
                args := args || format(', s%s anycompatible, r%s text', i, i);
                body := body || format(' WHEN e IS NOT DISTINCT FROM s%s THEN r%s', i, i);
            END LOOP;
            IF deftype <> '' THEN
                args := args || ', d ' || deftype;
                body := body || ' ELSE d::text';
            END IF;
            body := body || ' END';
            EXECUTE format('CREATE OR REPLACE FUNCTION oranull.decode(%s) RETURNS text '
                           'LANGUAGE sql IMMUTABLE SET search_path = pg_catalog AS %L', args, body);
        END LOOP;
    END LOOP;
END $$;

CREATE OR REPLACE FUNCTION oranull.nvl(a anycompatible, b anycompatible) RETURNS anycompatible
LANGUAGE sql IMMUTABLE AS $$ SELECT coalesce(a, b) $$;
-- TO_CHAR(number) without a format, and Oracle's SUBSTR (start 0 counts as 1), from orafce.
CREATE OR REPLACE FUNCTION oranull.to_char(n numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT oracle.to_char(n) $$;
CREATE OR REPLACE FUNCTION oranull.substr(s text, p integer, n integer) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT oracle.substr(s, p, n) $$;
CREATE OR REPLACE FUNCTION oranull.substr(s text, p integer) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT oracle.substr(s, p) $$;

------------------------------------------------------------------------------------------------------
-- Which PostgreSQL schemas the dictionary shows, and as which Oracle owner (NULL: the connected user).
CREATE TABLE IF NOT EXISTS oraemu.owners (schema_name name PRIMARY KEY, owner varchar(128));
INSERT INTO oraemu.owners VALUES ('orafix', NULL), ('orafix_scott', 'SCOTT') ON CONFLICT DO NOTHING;

-- Oracle folds unquoted names to upper case, PostgreSQL to lower case: a lower-case name is shown
-- in upper case, any other name as it stands.
CREATE OR REPLACE FUNCTION oraemu.ora_name(n text) RETURNS varchar
LANGUAGE sql IMMUTABLE AS $$ SELECT (CASE WHEN n = lower(n) THEN upper(n) ELSE n END)::varchar $$;

CREATE OR REPLACE FUNCTION oraemu.user_name() RETURNS varchar
LANGUAGE sql STABLE AS $$ SELECT upper(current_user)::varchar $$;

CREATE OR REPLACE VIEW oraemu.ora_rel AS
SELECT c.oid AS relid, c.relkind, oraemu.ora_name(c.relname) AS name,
       coalesce(o.owner, oraemu.user_name())::varchar AS owner, o.owner IS NULL AS is_user
FROM pg_class c
JOIN pg_namespace n ON n.oid = c.relnamespace
JOIN oraemu.owners o ON o.schema_name = n.nspname;

CREATE OR REPLACE VIEW oraemu.user_users AS
SELECT oraemu.user_name() AS username, 0::numeric AS user_id, 'OPEN'::varchar AS account_status,
       'USERS'::varchar AS default_tablespace;

CREATE OR REPLACE VIEW oraemu.all_tables AS
SELECT owner, name AS table_name, 'USERS'::varchar AS tablespace_name, 'VALID'::varchar AS status
FROM oraemu.ora_rel WHERE relkind IN ('r', 'p');
CREATE OR REPLACE VIEW oraemu.user_tables AS
SELECT name AS table_name, 'USERS'::varchar AS tablespace_name, 'VALID'::varchar AS status
FROM oraemu.ora_rel WHERE relkind IN ('r', 'p') AND is_user;

CREATE OR REPLACE VIEW oraemu.all_views AS
SELECT r.owner, r.name AS view_name, pg_get_viewdef(r.relid)::varchar AS text
FROM oraemu.ora_rel r WHERE r.relkind = 'v';
CREATE OR REPLACE VIEW oraemu.user_views AS
SELECT r.name AS view_name, pg_get_viewdef(r.relid)::varchar AS text
FROM oraemu.ora_rel r WHERE r.relkind = 'v' AND r.is_user;

-- Columns with Oracle's type names: NUMBER (integers are NUMBER with scale 0), VARCHAR2, CHAR, DATE.
CREATE OR REPLACE VIEW oraemu.ora_columns AS
SELECT r.owner, r.is_user, r.name AS table_name, oraemu.ora_name(a.attname) AS column_name,
       (CASE t.typname
            WHEN 'numeric' THEN 'NUMBER' WHEN 'int2' THEN 'NUMBER' WHEN 'int4' THEN 'NUMBER'
            WHEN 'int8' THEN 'NUMBER' WHEN 'varchar' THEN 'VARCHAR2' WHEN 'bpchar' THEN 'CHAR'
            WHEN 'text' THEN 'CLOB' WHEN 'date' THEN 'DATE' WHEN 'timestamp' THEN 'TIMESTAMP(6)'
            WHEN 'float4' THEN 'FLOAT' WHEN 'float8' THEN 'FLOAT' WHEN 'bytea' THEN 'BLOB'
            ELSE upper(format_type(a.atttypid, NULL)) END)::varchar AS data_type,
       (CASE WHEN t.typname IN ('varchar', 'bpchar') AND a.atttypmod > 4 THEN a.atttypmod - 4
             WHEN t.typname IN ('varchar', 'bpchar', 'text') THEN 4000
             WHEN t.typname IN ('numeric', 'int2', 'int4', 'int8', 'float4', 'float8') THEN 22
             WHEN t.typname = 'date' THEN 7 WHEN t.typname = 'timestamp' THEN 11
             ELSE greatest(t.typlen, 0) END)::numeric AS data_length,
       (CASE WHEN t.typname = 'numeric' AND a.atttypmod >= 4 THEN ((a.atttypmod - 4) >> 16) & 65535
             WHEN t.typname = 'float8' THEN 126 WHEN t.typname = 'float4' THEN 63 END)::numeric
           AS data_precision,
       (CASE WHEN t.typname = 'numeric' AND a.atttypmod >= 4 THEN (a.atttypmod - 4) & 65535
             WHEN t.typname IN ('int2', 'int4', 'int8') THEN 0 END)::numeric AS data_scale,
       (CASE WHEN a.attnotnull THEN 'N' ELSE 'Y' END)::varchar AS nullable,
       (row_number() OVER (PARTITION BY a.attrelid ORDER BY a.attnum))::numeric AS column_id
FROM oraemu.ora_rel r
JOIN pg_attribute a ON a.attrelid = r.relid AND a.attnum > 0 AND NOT a.attisdropped
JOIN pg_type t ON t.oid = a.atttypid
WHERE r.relkind IN ('r', 'p', 'v');

CREATE OR REPLACE VIEW oraemu.all_tab_columns AS
SELECT owner, table_name, column_name, data_type, data_length, data_precision, data_scale, nullable,
       column_id
FROM oraemu.ora_columns;
CREATE OR REPLACE VIEW oraemu.user_tab_columns AS
SELECT table_name, column_name, data_type, data_length, data_precision, data_scale, nullable, column_id
FROM oraemu.ora_columns WHERE is_user;

CREATE OR REPLACE VIEW oraemu.ora_indexes AS
SELECT ri.owner, ri.is_user, ri.name AS index_name, rt.owner AS table_owner, rt.name AS table_name,
       (CASE WHEN i.indisunique THEN 'UNIQUE' ELSE 'NONUNIQUE' END)::varchar AS uniqueness,
       i.indexrelid, i.indrelid, i.indkey, i.indnkeyatts
FROM pg_index i
JOIN oraemu.ora_rel ri ON ri.relid = i.indexrelid
JOIN oraemu.ora_rel rt ON rt.relid = i.indrelid;

CREATE OR REPLACE VIEW oraemu.all_indexes AS
SELECT owner, index_name, 'NORMAL'::varchar AS index_type, table_owner, table_name,
       'TABLE'::varchar AS table_type, uniqueness, 'VALID'::varchar AS status
FROM oraemu.ora_indexes;
CREATE OR REPLACE VIEW oraemu.user_indexes AS
SELECT index_name, 'NORMAL'::varchar AS index_type, table_owner, table_name, 'TABLE'::varchar AS table_type,
       uniqueness, 'VALID'::varchar AS status
FROM oraemu.ora_indexes WHERE is_user;

CREATE OR REPLACE VIEW oraemu.ora_ind_columns AS
SELECT x.owner AS index_owner, x.is_user, x.index_name, x.table_owner, x.table_name,
       (CASE WHEN k.attnum = 0 THEN pg_get_indexdef(x.indexrelid, k.pos::int, true)::varchar
             ELSE oraemu.ora_name(a.attname) END)::varchar AS column_name,
       k.pos::numeric AS column_position, 'ASC'::varchar AS descend
FROM oraemu.ora_indexes x
CROSS JOIN LATERAL unnest(x.indkey::int2[]) WITH ORDINALITY AS k(attnum, pos)
LEFT JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.attnum
WHERE k.pos <= x.indnkeyatts;

CREATE OR REPLACE VIEW oraemu.all_ind_columns AS
SELECT index_owner, index_name, table_owner, table_name, column_name, column_position, descend
FROM oraemu.ora_ind_columns;
CREATE OR REPLACE VIEW oraemu.user_ind_columns AS
SELECT index_name, table_name, column_name, column_position, descend
FROM oraemu.ora_ind_columns WHERE is_user;

CREATE OR REPLACE VIEW oraemu.ora_constraints AS
SELECT r.owner, r.is_user, oraemu.ora_name(c.conname) AS constraint_name,
       (CASE c.contype WHEN 'p' THEN 'P' WHEN 'u' THEN 'U' WHEN 'f' THEN 'R' WHEN 'c' THEN 'C'
                       ELSE upper(c.contype::text) END)::varchar AS constraint_type,
       r.name AS table_name, 'ENABLED'::varchar AS status,
       (SELECT ri.name FROM oraemu.ora_rel ri WHERE ri.relid = c.conindid) AS index_name
FROM pg_constraint c
JOIN oraemu.ora_rel r ON r.relid = c.conrelid;

CREATE OR REPLACE VIEW oraemu.all_constraints AS
SELECT owner, constraint_name, constraint_type, table_name, status, index_name FROM oraemu.ora_constraints;
CREATE OR REPLACE VIEW oraemu.user_constraints AS
SELECT owner, constraint_name, constraint_type, table_name, status, index_name
FROM oraemu.ora_constraints WHERE is_user;

------------------------------------------------------------------------------------------------------
-- Stored programs of the connected user and their source (fixture rows).
CREATE TABLE IF NOT EXISTS oraemu.stored_object (
    object_name varchar(128) NOT NULL,
    object_type varchar(23) NOT NULL,
    status varchar(7) NOT NULL,
    last_ddl_time timestamp(0) NOT NULL,
    compiles boolean NOT NULL,       -- whether a compile makes it valid
    fixture_status varchar(7) NOT NULL,
    fixture_ddl_time timestamp(0) NOT NULL,
    PRIMARY KEY (object_name, object_type));
CREATE TABLE IF NOT EXISTS oraemu.stored_source (
    name varchar(128) NOT NULL,
    type varchar(12) NOT NULL,
    line numeric NOT NULL,
    text varchar(4000),
    PRIMARY KEY (name, type, line));

INSERT INTO oraemu.stored_object (object_name, object_type, status, last_ddl_time, compiles,
                                  fixture_status, fixture_ddl_time)
SELECT n, t, s, d, c, s, d FROM (VALUES
    ('EMP_PKG', 'PACKAGE', 'VALID', timestamp '2023-04-05 09:08:07', true),
    ('EMP_PKG', 'PACKAGE BODY', 'INVALID', timestamp '2023-04-05 21:08:07', true),
    ('GET_SAL', 'FUNCTION', 'VALID', timestamp '2022-12-31 23:59:59', true),
    ('RAISE_SAL', 'PROCEDURE', 'INVALID', timestamp '2023-01-02 03:04:05', false),
    ('EMP_BIU', 'TRIGGER', 'VALID', timestamp '2023-02-03 04:05:06', true),
    ('社員チェック', 'PROCEDURE', 'VALID', timestamp '2023-06-07 08:09:10', true),
    ('O''NEIL', 'PROCEDURE', 'INVALID', timestamp '2023-07-08 09:10:11', true),
    ('EMP_T', 'TYPE', 'VALID', timestamp '2023-01-01 00:00:00', true),
    ('EMP_SEQ', 'SEQUENCE', 'VALID', timestamp '2023-01-01 00:00:00', true)
) AS v(n, t, s, d, c)
ON CONFLICT DO NOTHING;

-- Lines are stored out of order, so only ORDER BY LINE gives them in line order. Oracle keeps the
-- line end at the end of each line; the last line of a unit has none.
INSERT INTO oraemu.stored_source (name, type, line, text) VALUES
    ('EMP_PKG', 'PACKAGE', 3, 'END EMP_PKG;'),
    ('EMP_PKG', 'PACKAGE', 1, 'PACKAGE EMP_PKG IS' || chr(10)),
    ('EMP_PKG', 'PACKAGE', 2, '  FUNCTION COUNT_EMP RETURN NUMBER;' || chr(10)),
    ('EMP_PKG', 'PACKAGE BODY', 4, '    RETURN N;' || chr(10)),
    ('EMP_PKG', 'PACKAGE BODY', 2, '  FUNCTION COUNT_EMP RETURN NUMBER IS N NUMBER;' || chr(10)),
    ('EMP_PKG', 'PACKAGE BODY', 1, 'PACKAGE BODY EMP_PKG IS' || chr(10)),
    ('EMP_PKG', 'PACKAGE BODY', 6, 'END EMP_PKG;'),
    ('EMP_PKG', 'PACKAGE BODY', 3, '  BEGIN SELECT COUNT(*) INTO N FROM EMP;' || chr(10)),
    ('EMP_PKG', 'PACKAGE BODY', 5, '  END;' || chr(10)),
    ('GET_SAL', 'FUNCTION', 2, 'BEGIN' || chr(10)),
    ('GET_SAL', 'FUNCTION', 1, 'FUNCTION GET_SAL(P NUMBER) RETURN NUMBER IS' || chr(10)),
    ('GET_SAL', 'FUNCTION', 3, '  RETURN 0;' || chr(10)),
    ('GET_SAL', 'FUNCTION', 4, 'END;'),
    ('RAISE_SAL', 'PROCEDURE', 1, 'PROCEDURE RAISE_SAL IS' || chr(10)),
    ('RAISE_SAL', 'PROCEDURE', 2, 'BEGIN UPDATE EMP SET SAL = SAL * 1.1 WHERE NOPE; END;'),
    ('EMP_BIU', 'TRIGGER', 1, 'TRIGGER EMP_BIU BEFORE INSERT OR UPDATE ON EMP' || chr(10)),
    ('EMP_BIU', 'TRIGGER', 2, 'BEGIN NULL; END;'),
    ('社員チェック', 'PROCEDURE', 2, '  -- 氏名は必須' || chr(9) || 'です' || chr(10)),
    ('社員チェック', 'PROCEDURE', 1, 'PROCEDURE 社員チェック IS' || chr(10)),
    ('社員チェック', 'PROCEDURE', 3, 'BEGIN NULL; END;'),
    ('O''NEIL', 'PROCEDURE', 2, 'BEGIN NULL; END;' || chr(13) || chr(10)),
    ('O''NEIL', 'PROCEDURE', 1, 'PROCEDURE "O''NEIL" IS' || chr(10)),
    ('EMP_T', 'TYPE', 1, 'TYPE EMP_T AS OBJECT (EMPNO NUMBER);')
ON CONFLICT DO NOTHING;

CREATE OR REPLACE VIEW oraemu.user_objects AS
SELECT object_name, NULL::varchar AS subobject_name, object_type, last_ddl_time AS created,
       last_ddl_time, status, 'N'::varchar AS temporary
FROM oraemu.stored_object
UNION ALL
SELECT r.name, NULL, (CASE r.relkind WHEN 'v' THEN 'VIEW' WHEN 'i' THEN 'INDEX' ELSE 'TABLE' END)::varchar,
       timestamp '2023-01-01 00:00:00', timestamp '2023-01-01 00:00:00', 'VALID', 'N'
FROM oraemu.ora_rel r WHERE r.is_user AND r.relkind IN ('r', 'p', 'v', 'i');

CREATE OR REPLACE VIEW oraemu.user_source AS
SELECT name, type, line, text FROM oraemu.stored_source;

-- Puts every stored program back to its fixture state.
CREATE OR REPLACE PROCEDURE oraemu.reset_programs() LANGUAGE sql AS
$$ UPDATE oraemu.stored_object SET status = fixture_status, last_ddl_time = fixture_ddl_time $$;

-- ALTER <type> <name> COMPILE [BODY]. A package compiles its declaration part and its body; BODY
-- compiles the body alone. A program whose fixture says it does not compile stays INVALID, as
-- Oracle keeps it after "created with compilation errors".
CREATE OR REPLACE PROCEDURE oraemu.compile_object(p_type text, p_name text, p_body boolean)
LANGUAGE plpgsql AS $$
DECLARE
    types text[];
BEGIN
    IF p_body AND p_type <> 'PACKAGE' THEN
        RAISE EXCEPTION 'ORA-00922: missing or invalid option';
    END IF;
    types := CASE WHEN p_body THEN ARRAY['PACKAGE BODY']
                  WHEN p_type = 'PACKAGE' THEN ARRAY['PACKAGE', 'PACKAGE BODY']
                  ELSE ARRAY[p_type] END;
    IF NOT EXISTS (SELECT 1 FROM oraemu.stored_object
                   WHERE object_name = p_name AND object_type = types[1]) THEN
        IF p_type = 'TRIGGER' THEN
            RAISE EXCEPTION 'ORA-04080: trigger ''%'' does not exist', p_name;
        END IF;
        RAISE EXCEPTION 'ORA-04043: object % does not exist', p_name;
    END IF;
    UPDATE oraemu.stored_object
    SET status = CASE WHEN compiles THEN 'VALID' ELSE 'INVALID' END,
        last_ddl_time = localtimestamp(0)
    WHERE object_name = p_name AND object_type = ANY (types);
END $$;

------------------------------------------------------------------------------------------------------
-- PLAN_TABLE, filled by EXPLAIN PLAN from PostgreSQL's own plan.
CREATE SEQUENCE IF NOT EXISTS oraemu.plan_id_seq;
CREATE TABLE IF NOT EXISTS oraemu.plan_table (
    statement_id varchar(30),
    plan_id numeric,
    timestamp timestamp(0),
    remarks varchar(4000),
    operation varchar(30),
    options varchar(255),
    object_node varchar(128),
    object_owner varchar(128),
    object_name varchar(128),
    object_alias varchar(261),
    object_instance numeric,
    object_type varchar(30),
    optimizer varchar(255),
    search_columns numeric,
    id integer,
    parent_id integer,
    depth integer,
    position integer,
    cost numeric,
    cardinality numeric,
    bytes numeric,
    access_predicates varchar(4000),
    filter_predicates varchar(4000));

-- One plan node and its children in pre-order; returns the next free id.
CREATE OR REPLACE FUNCTION oraemu.plan_node(p_id text, p_plan numeric, node json, parent int, pos int,
                                            depth int, next_id int)
RETURNS int LANGUAGE plpgsql AS $$
DECLARE
    my_id int := next_id;
    kind text := node->>'Node Type';
    op text;
    opt text;
    obj text;
    objtype text;
    child json;
    k int := 0;
BEGIN
    op := upper(kind);
    opt := NULL;
    obj := NULL;
    objtype := NULL;
    IF kind = 'Seq Scan' THEN
        op := 'TABLE ACCESS'; opt := 'FULL'; obj := node->>'Relation Name'; objtype := 'TABLE';
    ELSIF kind IN ('Index Scan', 'Index Only Scan', 'Bitmap Index Scan') THEN
        op := 'INDEX'; opt := CASE WHEN kind = 'Index Only Scan' THEN 'FAST FULL SCAN' ELSE 'RANGE SCAN' END;
        obj := node->>'Index Name'; objtype := 'INDEX';
    ELSIF kind = 'Bitmap Heap Scan' THEN
        op := 'TABLE ACCESS'; opt := 'BY INDEX ROWID'; obj := node->>'Relation Name'; objtype := 'TABLE';
    ELSIF kind = 'Nested Loop' THEN
        op := 'NESTED LOOPS';
    ELSIF kind IN ('Hash Join', 'Merge Join') THEN
        op := upper(kind);
    ELSIF kind = 'Sort' THEN
        op := 'SORT'; opt := 'ORDER BY';
    ELSIF kind = 'Aggregate' THEN
        op := CASE node->>'Strategy' WHEN 'Hashed' THEN 'HASH' ELSE 'SORT' END;
        opt := CASE WHEN node->>'Strategy' = 'Plain' THEN 'AGGREGATE' ELSE 'GROUP BY' END;
    ELSIF kind = 'Limit' THEN
        op := 'COUNT'; opt := 'STOPKEY';
    ELSIF kind = 'Result' THEN
        op := 'FAST DUAL';
    END IF;
    IF node->>'Join Type' IN ('Left', 'Right', 'Full') THEN
        opt := upper(node->>'Join Type') || ' OUTER';
    END IF;
    INSERT INTO oraemu.plan_table (statement_id, plan_id, timestamp, operation, options, object_name,
                                   object_type, id, parent_id, depth, position, cost, cardinality,
                                   access_predicates, filter_predicates)
    VALUES (p_id, p_plan, localtimestamp(0), op, opt, oraemu.ora_name(obj), objtype, my_id, parent, depth,
            pos, ceil((node->>'Total Cost')::numeric), (node->>'Plan Rows')::numeric,
            coalesce(node->>'Index Cond', node->>'Hash Cond', node->>'Merge Cond', node->>'Recheck Cond'),
            coalesce(node->>'Filter', node->>'Join Filter'));
    next_id := my_id + 1;
    FOR child IN SELECT * FROM json_array_elements(coalesce(node->'Plans', '[]'::json)) LOOP
        k := k + 1;
        next_id := oraemu.plan_node(p_id, p_plan, child, my_id, k, depth + 1, next_id);
    END LOOP;
    RETURN next_id;
END $$;

-- EXPLAIN PLAN SET STATEMENT_ID = p_id FOR p_sql: a root row (id 0, "<verb> STATEMENT") with the
-- PostgreSQL plan below it.
CREATE OR REPLACE PROCEDURE oraemu.explain_plan(p_id text, p_sql text)
LANGUAGE plpgsql AS $$
DECLARE
    j json;
    top json;
    verb text;
    plan numeric;
BEGIN
    EXECUTE 'EXPLAIN (FORMAT JSON) ' || p_sql INTO j;
    top := j->0->'Plan';
    verb := upper(substring(p_sql FROM '^\s*\(*\s*([A-Za-z]+)'));
    IF verb IS NULL OR verb = 'WITH' THEN
        verb := 'SELECT';
    END IF;
    plan := nextval('oraemu.plan_id_seq');
    INSERT INTO oraemu.plan_table (statement_id, plan_id, timestamp, operation, id, parent_id, depth,
                                   position, cost, cardinality)
    VALUES (p_id, plan, localtimestamp(0), verb || ' STATEMENT', 0, NULL, 0,
            ceil((top->>'Total Cost')::numeric), ceil((top->>'Total Cost')::numeric),
            (top->>'Plan Rows')::numeric);
    PERFORM oraemu.plan_node(p_id, plan, top, 0, 1, 1, 1);
END $$;

------------------------------------------------------------------------------------------------------
-- The connected user's tables (orafix) and another owner's (orafix_scott).
CREATE TABLE IF NOT EXISTS orafix.dept (
    deptno numeric(2) CONSTRAINT pk_dept PRIMARY KEY,
    dname varchar(14),
    loc varchar(13));
CREATE TABLE IF NOT EXISTS orafix.emp (
    empno numeric(4) CONSTRAINT pk_emp PRIMARY KEY,
    ename varchar(10) CONSTRAINT uk_emp_ename UNIQUE,
    job varchar(9),
    mgr numeric(4),
    hiredate date,
    sal numeric(7,2),
    comm numeric(7,2),
    deptno numeric(2) NOT NULL REFERENCES orafix.dept);
CREATE INDEX IF NOT EXISTS ix_emp_dept_job ON orafix.emp (deptno, job);
CREATE OR REPLACE VIEW orafix.emp_v AS SELECT empno, ename, deptno FROM orafix.emp;
-- A table with Japanese names and a two-column primary key.
CREATE TABLE IF NOT EXISTS orafix.社員 (
    部門 numeric(2) NOT NULL,
    社員番号 numeric(6) NOT NULL,
    氏名 varchar(20) NOT NULL,
    入社日 date,
    CONSTRAINT 社員_PK PRIMARY KEY (部門, 社員番号));
-- A table whose name holds a single quote.
CREATE TABLE IF NOT EXISTS orafix."o'brien" (
    id integer CONSTRAINT "pk_o'brien" PRIMARY KEY,
    note char(5));
-- SCOTT's EMP: the same table name under another owner.
CREATE TABLE IF NOT EXISTS orafix_scott.emp (
    empno numeric(4) CONSTRAINT pk_emp PRIMARY KEY,
    ename varchar(10),
    bonus numeric(5,1));

INSERT INTO orafix.dept VALUES (10, 'ACCOUNTING', 'NEW YORK'), (20, 'RESEARCH', 'DALLAS'),
    (30, 'SALES', 'CHICAGO') ON CONFLICT DO NOTHING;
INSERT INTO orafix.emp VALUES
    (7839, 'KING', 'PRESIDENT', NULL, date '1981-11-17', 5000, NULL, 10),
    (7566, 'JONES', 'MANAGER', 7839, date '1981-04-02', 2975, NULL, 20),
    (7499, 'ALLEN', 'SALESMAN', 7566, date '1981-02-20', 1600, 300, 30),
    (7369, 'SMITH', 'CLERK', 7566, date '1980-12-17', 800, NULL, 20)
ON CONFLICT DO NOTHING;
