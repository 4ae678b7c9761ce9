#include "platform/ui/Application.h"
#include "workspace/MainWindow.h"

#include <QLabel>
#include <QtTest>

// The program as a whole: it starts and ends cleanly, and its Japanese texts are drawn with a
// font that has their glyphs.
class TestSmoke : public QObject
{
    Q_OBJECT

    // The image of LABEL showing TEXT.
    static QImage Render(QLabel *label, const QString &text)
    {
        label->setText(text);
        return label->grab().toImage();
    }

private slots:
    void startsAndQuitsCleanly()
    {
        QTemporaryDir home;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZARNWICK_HOME", home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZARNWICK_QUIT_AFTER_MS", "300");
        program.setProcessEnvironment(env);
        program.start(ZARN_BINARY_DIR "/zarnwick", {});
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
        const bool finished = program.waitForFinished(30000);
        const QString err = QString::fromUtf8(program.readAllStandardError());
        if (!finished)
            program.kill();
        QVERIFY2(finished, qPrintable(err));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, qPrintable(err));
    }

    void mainWindowShowsJapaneseText()
    {
        TForm1 form;
        form.resize(640, 400);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QString("Zarnwick"));

        const QString banner = QStringLiteral("接続待ち");
        QLabel *label = nullptr;
        for (QLabel *l : form.findChildren<QLabel *>())
            if (l->isVisible() && l->text() == banner)
                label = l;
        QVERIFY2(label, "no visible label reads 接続待ち");

        const QImage shot = form.grab().toImage();
        const QString file = ZARN_BINARY_DIR "/smoke-mainwindow.png";
        QVERIFY(shot.save(file));
        qInfo("screenshot: %s", qPrintable(file));

        // Each character is its own glyph: a font without them would draw four equal boxes.
        const QImage missing = Render(label, QString(4, QChar(0x0378)));
        QVERIFY(Render(label, banner) != missing);
        QSet<QByteArray> glyphs;
        for (QChar c : banner) {
            const QImage one = Render(label, c);
            QVERIFY(one != Render(label, QChar(0x0378)));
            glyphs.insert(QByteArray(reinterpret_cast<const char *>(one.constBits()), one.sizeInBytes()));
        }
        QCOMPARE(glyphs.size(), 4);
        label->setText(banner);

        // The label's part of the screenshot holds drawn text (light blue on white).
        const QRect area(label->mapTo(&form, QPoint(0, 0)), label->size());
        const QImage part = shot.copy(area);
        QVERIFY(part.size() == label->size());
        int ink = 0;
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                ink += qGray(part.pixel(x, y)) < 235;
        QVERIFY2(ink > 50, qPrintable(QString("only %1 drawn pixels").arg(ink)));

        // The window font's substitution reaches the CJK font.
        const QString family = QFontInfo(label->font()).family();
        QVERIFY2(family.contains("CJK"), qPrintable(family));
    }
};

int main(int argc, char *argv[])
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestSmoke test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Smoke.moc"
