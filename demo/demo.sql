-- Demo database: departments, employees, a view and an index.
PRAGMA foreign_keys = ON;
CREATE TABLE 部署 (
  部署コード INTEGER PRIMARY KEY,
  部署名 VARCHAR(40) NOT NULL,
  所在地 VARCHAR(40)
);
INSERT INTO 部署 VALUES (10, '総務部', '東京'), (20, '営業部', '大阪'), (30, '開発部', '福岡'),
  (40, '経理部', '東京'), (50, '品質保証部', '名古屋');

CREATE TABLE 社員 (
  社員番号 INTEGER PRIMARY KEY,
  氏名 VARCHAR(40) NOT NULL,
  フリガナ VARCHAR(60),
  部署コード INTEGER REFERENCES 部署(部署コード),
  入社日 DATE,
  給与 NUMERIC(10,2),
  メール VARCHAR(100),
  備考 TEXT
);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300),
  sei(k, s, f) AS (VALUES (0,'佐藤','サトウ'),(1,'鈴木','スズキ'),(2,'高橋','タカハシ'),(3,'田中','タナカ'),
    (4,'伊藤','イトウ'),(5,'渡辺','ワタナベ'),(6,'山本','ヤマモト'),(7,'中村','ナカムラ'),(8,'小林','コバヤシ'),(9,'加藤','カトウ')),
  mei(k, m, f) AS (VALUES (0,'太郎','タロウ'),(1,'花子','ハナコ'),(2,'一郎','イチロウ'),(3,'美咲','ミサキ'),
    (4,'健太','ケンタ'),(5,'陽子','ヨウコ'),(6,'翔','ショウ'))
INSERT INTO 社員
SELECT 1000 + i, sei.s || ' ' || mei.m, sei.f || ' ' || mei.f, (i % 5 + 1) * 10,
       date('2000-04-01', '+' || (i * 23 % 9000) || ' days'),
       250000 + (i * 7919 % 400000) + (i % 100) / 100.0,
       'emp' || (1000 + i) || '@example.jp',
       CASE WHEN i % 7 = 0 THEN '在宅勤務' ELSE NULL END
FROM n JOIN sei ON sei.k = i % 10 JOIN mei ON mei.k = i % 7;
CREATE INDEX 社員_部署 ON 社員(部署コード, 入社日);

CREATE VIEW 部署別人数 AS
SELECT d.部署コード, d.部署名, COUNT(e.社員番号) AS 人数, AVG(e.給与) AS 平均給与
FROM 部署 d LEFT JOIN 社員 e ON e.部署コード = d.部署コード
GROUP BY d.部署コード, d.部署名;
