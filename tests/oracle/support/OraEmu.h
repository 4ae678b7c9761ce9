#pragma once
#include <QString>

// The Oracle stand-in in the PostgreSQL test database (tests/oracle/oraemu.sql).
namespace ZarnOra
{

// Loads the stand-in unless this version of it is loaded already; safe in parallel test processes.
void LoadStandIn();
// The search path of a stand-in session: the user's schema, the NULL rules, the dictionary.
QString SearchPath();
// The PostgreSQL test database as the data source "zora", whose sessions start with the stand-in's
// search path. Needs ZarnTest::InitOdbc() first; loads the stand-in.
QString OraDsn();
// The Oracle user name the stand-in reports for the test login (USER_USERS).
QString OraUser();

} // namespace ZarnOra

namespace ZarnOra
{

// Runs SQL through psql on a stand-in session (the stand-in's search path), after translating it
// from Oracle SQL when TRANSLATE is set. Returns psql's unaligned output (fields split by "|"), or
// sets ERROR and returns an empty text when PostgreSQL refuses it.
QString StandInPsql(const QString &sql, bool translate = true, QString *error = nullptr);

} // namespace ZarnOra
