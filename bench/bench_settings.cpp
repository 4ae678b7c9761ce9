// Saves the main window's settings (the save at exit) into a large settings file (a hand-made section of many keys
// before the program's own) and compares the time with one plain read and one atomic write of a
// file of that size.
// Usage: bench_settings [megabytes]   (default 50)
#include "BenchReport.h"
#include "platform/ini/IniFile.h"
#include "workspace/SettingsFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace zarn;

namespace
{

QByteArray MakeFile(qint64 bytes)
{
    QByteArray data;
    data.reserve(bytes + 4096);
    data += "[USER_TOOLS]\r\n";
    for (int i = 0; data.size() < bytes; ++i)
        data += "TOOL" + QByteArray::number(i) + "=C:\\Tools\\bin\\tool" + QByteArray::number(i) +
                ".exe /option /verbose\r\n";
    data += "\r\n[SYSTEM]\r\nODBC=old\r\nDB_TIMEOUT=300\r\n\r\n[EDITOR]\r\nFONT_SIZE=9\r\n";
    return data;
}

void Put(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 mb = argc > 1 ? std::atoll(argv[1]) : 50;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Zarnwick.INI"));
    const QByteArray data = MakeFile(mb * 1024 * 1024);

    // Yardstick: the file read once and written once, atomically.
    Put(path, data);
    QElapsedTimer t;
    t.start();
    {
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        const QByteArray bytes = in.readAll();
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            qFatal("cannot write %s", qPrintable(path));
    }
    const double yard = t.nsecsElapsed() / 1e6;

    // The main window's save at exit: the file opened afresh, then every key of its sections.
    Put(path, data);
    TSettings s = ReadSettings(TIniFile(path));
    s.Odbc = QStringLiteral("new");
    t.restart();
    {
        TIniFile ini(path);
        WriteSettings(ini, s, true);
    }
    const double save = t.nsecsElapsed() / 1e6;
    if (TIniFile(path).ReadString(QStringLiteral("SYSTEM"), QStringLiteral("ODBC"), QString()) !=
        QStringLiteral("new"))
        qFatal("the settings were not saved");

    const bool ok = bench::Ratio(QStringLiteral("settings save at exit, %1 MB file").arg(mb), save,
                                 QStringLiteral("one read and one write of the file"), yard, 4.0);
    return ok ? 0 : 1;
}
